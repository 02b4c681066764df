#include "scores/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scores {

namespace {

// Creates the temporary file beside the save; one left by an earlier process
// of the same number is replaced
int CreateTemporary(const std::string& temporary, mode_t mode)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) fd = ::open(temporary.c_str(), flags, mode);
    return fd;
}

// Writes all bytes and forces them to the disk; false on any failure
bool WriteDurably(int fd, const std::string& bytes, const std::string& path)
{
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    // The replacement keeps the permissions of the save it replaces
    struct stat info {};
    if (ok && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::fchmod(fd, info.st_mode & 07777);
    ok = ok && ::fsync(fd) == 0;
    return std::fclose(file) == 0 && ok;
}

// Where the bytes really go: a save path that is a symbolic link (a player
// keeping the save in a synced folder, say) is followed to its target, so the
// link stays a link and the target gets the new save
std::string FollowLinks(const std::string& path)
{
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        char link[4096];
        ssize_t length = ::readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0) return target;
        std::string next(link, std::size_t(length));
        if (next.empty()) return target;
        target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
    }
    return target;
}

// A save the player made read-only stays as it is. Root may open any file
// for writing, so the missing write bits are what tell
bool ReadOnlySave(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Temporary files of writers that died before their rename: "<save>.tmp.<pid>"
// whose process is gone
void RemoveLeftovers(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = path.substr(path.rfind('/') + 1) + ".tmp.";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = pid_t(std::stol(digits));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
}

} // namespace

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteFileAtomically(const std::string& filePath, const std::string& bytes, mode_t newFileMode,
                         AtomicWriteHook beforeRename)
{
    const std::string path = FollowLinks(filePath);
    if (ReadOnlySave(path)) return false;
    RemoveLeftovers(path);
    // A new file renamed over the old one: a crash or a full disk while
    // writing leaves the previous file whole
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    int fd = CreateTemporary(temporary, newFileMode);
    if (fd < 0) return false;
    if (!WriteDurably(fd, bytes, path)) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (beforeRename) beforeRename(temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Best effort: make the rename itself survive a power cut
    int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

} // namespace scores

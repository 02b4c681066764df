/*
 * Takes whole copies of a SQLite board on a thread of its own. Start records the plan and a
 * caller-supplied Copy function, checks the folder, and starts Run, which waits on a condition
 * variable until a copy is due or Stop sets the shared flag. Each copy is written under a hidden
 * .part name and renamed to a stamped name once whole. The oldest stamped copies beyond the kept
 * count are then deleted.
 */
#include "server/sqlite_backups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "server/refusal_log.h"

namespace server {

namespace {

namespace fs = std::filesystem;
using SystemClock = std::chrono::system_clock;

constexpr std::size_t kStampLength = 16;   // 20250520T120000Z
// A failed copy is tried again this soon, or at the next period if that is sooner
constexpr std::chrono::seconds kRetry{60};

// Uses UTC, so the names sort the same whatever the server's time zone.
std::string Stamp(SystemClock::time_point when)
{
    std::time_t t = SystemClock::to_time_t(when);
    std::tm utc;
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

bool ReadStamp(const std::string& text, SystemClock::time_point& when)
{
    std::tm utc{};
    // Any length other than 16 is refused before parsing, so text with a trailing suffix cannot
    // pass.
    if (text.size() != kStampLength || !strptime(text.c_str(), "%Y%m%dT%H%M%SZ", &utc)) return false;
    when = SystemClock::from_time_t(timegm(&utc));
    return true;
}

// The time in a backup's name, for this board's backups only
bool BackupTime(const std::string& name, const std::string& stem, SystemClock::time_point& when)
{
    // For the stem "scores", a name must be 6 + 1 + 16 + 7 = 30 characters: the stem, a dash, the
    // stamp and ".sqlite".
    std::size_t size = stem.size() + 1 + kStampLength + 7;
    return name.size() == size && name.rfind(stem + "-", 0) == 0 && name.compare(size - 7, 7, ".sqlite") == 0 &&
           ReadStamp(name.substr(stem.size() + 1, kStampLength), when);
}

// The folder's entries are on disk, not only the file, once a rename is done
void SyncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

bool ParseDuration(const std::string& text, std::chrono::seconds& duration)
{
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // The first-character test refuses the signs and spaces that strtol would accept, and n <= 0
    // refuses zero.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || n <= 0) return false;
    std::string unit = end;
    long scale = unit.empty() || unit == "s" ? 1 : unit == "m" ? 60 : unit == "h" ? 3600 : unit == "d" ? 86400 : 0;
    // Caps the period at 366 days: for "d", n may reach 366, and for "h", 8784. "15m" gives 15 *
    // 60 = 900 seconds.
    if (scale == 0 || n > 366L * 86400 / scale) return false;
    duration = std::chrono::seconds(n * scale);
    return true;
}

Backups::~Backups() { Stop(); }

bool Backups::Start(const BackupPlan& plan, const std::string& dbPath, Copy copy, std::string& error)
{
    plan_ = plan;
    db_ = dbPath;
    copy_ = std::move(copy);
    stem_ = fs::path(dbPath).stem().string();
    // An existing folder is accepted; a new one is open only to its owner.
    if (mkdir(plan.folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make the backup folder " + plan.folder + ": " + std::strerror(errno);
        return false;
    }
    if (access(plan.folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write backups into " + plan.folder + ": " + std::strerror(errno);
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void Backups::Stop()
{
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::vector<std::string> Backups::Taken() const
{
    std::vector<std::string> names;
    std::error_code ignored;
    // A folder that cannot be read gives an empty list rather than an error.
    for (const fs::directory_entry& e : fs::directory_iterator(plan_.folder, ignored)) {
        std::string name = e.path().filename().string();
        SystemClock::time_point when;
        if (BackupTime(name, stem_, when)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());   // oldest first: the stamps sort as the times do
    return names;
}

void Backups::Run()
{
    std::vector<std::string> taken = Taken();
    SystemClock::time_point due{};
    if (!taken.empty() && BackupTime(taken.back(), stem_, due)) due += plan_.every;
    std::unique_lock<std::mutex> wait(lock_);
    // A zero due time lies in the past, so with no earlier backup the first copy is taken at once.
    // wait_until returns false only when due passes with stop_ unset.
    while (!wake_.wait_until(wait, due, [this] { return stop_; })) {
        // The lock is released while copying so Stop can set the flag, though Stop then waits in
        // join until the copy ends.
        wait.unlock();
        std::string written, error;
        long players = 0;
        if (TakeOne(written, players, error)) {
            // Pruned first, so the line means the folder is as it will stay
            Prune();
            std::fprintf(stderr, "%s backup of %s written to %s (%ld players)\n", LogTime().c_str(), db_.c_str(),
                         written.c_str(), players);
            due = SystemClock::now() + plan_.every;
        } else {
            std::fprintf(stderr, "%s backup of %s into %s failed: %s\n", LogTime().c_str(), db_.c_str(),
                         plan_.folder.c_str(), error.c_str());
            // With a period of one hour, a failure is retried after 60 seconds; with a period of
            // 30 seconds, after 30.
            due = SystemClock::now() + std::min<std::chrono::seconds>(plan_.every, kRetry);
        }
        wait.lock();
    }
}

bool Backups::TakeOne(std::string& written, long& players, std::string& error)
{
    std::string stamp = Stamp(SystemClock::now());
    // The leading dot keeps the partial file out of Taken, because its name does not start with
    // the stem.
    std::string part = plan_.folder + "/." + stem_ + "-" + stamp + ".sqlite.part";
    written = plan_.folder + "/" + stem_ + "-" + stamp + ".sqlite";
    // A copy only gets its real name once it is whole
    bool ok = copy_(part, players, error);
    if (ok && std::rename(part.c_str(), written.c_str()) != 0) {
        error = "cannot rename " + part + ": " + std::strerror(errno);
        ok = false;
    }
    // The partial file is removed whether the copy or the rename failed.
    if (!ok) std::remove(part.c_str());
    SyncFolder(plan_.folder);
    return ok;
}

void Backups::Prune()
{
    std::vector<std::string> taken = Taken();
    std::error_code ignored;
    // With 26 backups and keep at 24, indices 0 and 1, the two oldest, are removed.
    for (std::size_t i = 0; i + std::size_t(plan_.keep) < taken.size(); i++) fs::remove(plan_.folder + "/" + taken[i], ignored);
}

} // namespace server

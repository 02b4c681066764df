/*
 * Starts a child with its stderr on a pipe, gathers that stderr while waiting for the child to
 * end, runs shell commands for their output, and makes and removes a scratch copy of the staged
 * folder. Spawn fills a Child that WaitExit later reaps, closing the pipe and setting pid to -1;
 * WaitExit and Kill on that Child then return at once.
 */
#include "tests/support/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

bool Spawn(const std::vector<std::string>& argv, const std::string& cwd, Child& child,
           const std::vector<std::string>& env)
{
    int fds[2];
    // Both ends close on exec; dup2 onto fd 2 clears that flag there, so the child keeps only its
    // stderr.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        // 126 for a bad folder, 127 below for a failed exec, so the exit code tells the two apart.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        // In the sanitizer build the leak check at exit would sometimes report
        // the X and OpenGL libraries' own buffers, whose broken stacks no
        // suppression can match; the in-process tests keep it for our code
        putenv(const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"));
        // putenv keeps the pointer; the strings live in the child's copy of the caller's vector
        // until execv replaces the image.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH: argv[0] must be a path.
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    child.pid = pid;
    child.stderrFd = fds[0];
    child.stderrText.clear();
    return true;
}

static void DrainStderr(Child& child, int waitMillis)
{
    pollfd p{child.stderrFd, POLLIN, 0};
    char buf[512];
    // A wait of 0 takes only what is ready; the 100 ms after exit lets trailing output arrive. A
    // read of 0 is end of file.
    while (poll(&p, 1, waitMillis) > 0) {
        ssize_t n = read(child.stderrFd, buf, sizeof buf);
        if (n <= 0) break;
        child.stderrText.append(buf, std::size_t(n));
    }
}

int WaitExit(Child& child, int timeoutMillis, bool killOnTimeout)
{
    if (child.pid <= 0) return -1;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    for (;;) {
        pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            if (!killOnTimeout) return -1;
            kill(child.pid, SIGKILL);
            // Reaped after the kill, so no zombie stays behind.
            waitpid(child.pid, &status, 0);
            child.pid = -1;
            DrainStderr(child, 0);
            close(child.stderrFd);
            return -1;
        }
        DrainStderr(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child.pid = -1;
    DrainStderr(child, 100);
    close(child.stderrFd);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A signal's death maps as shells do: SIGKILL (9) gives 137.
    return 128 + WTERMSIG(status);
}

void Kill(Child& child)
{
    if (child.pid > 0) {
        kill(child.pid, SIGKILL);
        WaitExit(child, 2000);
    }
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

std::string CopyStageFolder()
{
    // mkdtemp replaces the XXXXXX in place.
    char folder[] = "/tmp/vb-e2e-XXXXXX";
    if (!mkdtemp(folder)) return "";
    RunCommand(std::string("cp -r '") + VB_STAGE_DIR + "/.' '" + folder + "'");
    RunCommand(std::string("rm -f '") + folder + "/system/m013/ironing.hat'");
    return folder;
}

void RemoveFolder(const std::string& folder)
{
    // Only folders under CopyStageFolder's prefix are removed; an empty or other path is left
    // alone.
    if (folder.rfind("/tmp/vb-e2e-", 0) == 0) RunCommand("rm -rf '" + folder + "'");
}

std::string WaitForWindow(const std::string& title, int timeoutMillis)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    while (std::chrono::steady_clock::now() < deadline) {
        // Polled every 50 ms; the trailing newline is trimmed, and the result is empty once the
        // deadline passes.
        std::string id = RunCommand("xdotool search --name \"^" + title + "$\" 2>/dev/null | head -n 1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        if (!id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

} // namespace testsupport

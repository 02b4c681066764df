// The real score server binary, started on a free loopback port with its
// own database and log in a temporary folder.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The file's bytes from an offset on
inline std::string ReadWholeFile(const std::string& path, std::size_t from = 0)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(from));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits for a condition, looking every 20 ms; false when the deadline passed first
template <typename Condition>
bool WaitFor(Condition condition, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ServerProcess {
public:
    // Started with --unverified unless this is false or --verified is given
    bool legacyExchange = true;

    // A fresh folder for the database and the log
    ServerProcess()
    {
        char pattern[] = "/tmp/vb-server-XXXXXX";
        if (mkdtemp(pattern)) folder = pattern;
        db = folder + "/scores.sqlite";
    }
    ~ServerProcess()
    {
        Kill();
        if (folder.rfind("/tmp/vb-server-", 0) == 0) std::system(("rm -rf '" + folder + "'").c_str());
    }

    // Starts the server and waits for its "listening" line; port 0 lets it
    // choose. False when it did not start, with exitCode set if it ended.
    // startMillis is the time from the start to the line, within a few ms.
    bool Start(std::vector<std::string> extraArgs = {}, int wantPort = 0)
    {
        std::vector<std::string> args = {"--port", std::to_string(wantPort), "--db", db};
        // The exchange as it raises rows, unless a test asks for a board
        // of verified runs or for the board's own kind
        bool verified = !legacyExchange;
        for (const std::string& a : extraArgs) verified = verified || a == "--verified";
        if (!verified) args.push_back("--unverified");
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        auto start = std::chrono::steady_clock::now();
        pid = Spawn(args, "/dev/null", LogPath());
        exitCode = -1;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return false;
            }
            // Only what this start wrote: "listening on 127.0.0.1:8080, ..." or "listening on [::1]:8080 and ..."
            std::string log = ReadWholeFile(LogPath(), logStart_);
            std::size_t at = log.rfind("listening on ");
            std::size_t end = at == std::string::npos ? at : log.find_first_of(" ,", at + 13);
            if (end != std::string::npos) {
                port = std::atoi(log.c_str() + log.rfind(':', end) + 1);
                logStart_ += log.size();
                startMillis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // A moderation command on this server's database, to its end
    struct Outcome {
        int exitCode = -1;
        std::string out, err;
    };
    Outcome Command(std::vector<std::string> command)
    {
        std::vector<std::string> args = {"--db", db};
        args.insert(args.end(), command.begin(), command.end());
        std::string out = folder + "/command.out", err = folder + "/command.err";
        std::remove(err.c_str());
        pid_t child = Spawn(args, out, err);
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadWholeFile(out), ReadWholeFile(err)};
    }
    // SIGTERM, then the exit code (-1 when it did not stop in time)
    int Stop()
    {
        if (pid <= 0) return -1;
        kill(pid, SIGTERM);
        for (int waited = 0; waited < 5000; waited += 10) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Kill();
        return -1;
    }
    void Kill()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    std::string LogPath() const { return folder + "/server.log"; }
    std::string Log() const { return ReadWholeFile(LogPath()); }

    std::string folder, db;
    pid_t pid = -1;
    int port = 0;
    int exitCode = -1;   // of a server that ended while starting
    double startMillis = 0;

private:
    // The server binary with these arguments, its output and errors appended to files
    static pid_t Spawn(std::vector<std::string> args, const std::string& outPath, const std::string& errPath)
    {
        args.insert(args.begin(), VB_SCORE_SERVER);
        pid_t child = fork();
        if (child == 0) {
            // A test that dies leaves no server behind on the shared machine
            // (tests start servers from their main thread, whose end this follows)
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            FILE* out = std::fopen(outPath.c_str(), "w");
            FILE* err = std::fopen(errPath.c_str(), "a");
            if (!out || !err) _exit(126);
            dup2(fileno(out), 1);
            dup2(fileno(err), 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    }
    std::size_t logStart_ = 0;
};

} // namespace testsupport

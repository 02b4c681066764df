// Online backups of a SQLite board: a whole copy every so often into a
// folder, named by the time it was taken, keeping the last few.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

struct BackupPlan {
    std::string folder;   // empty: no backups
    std::chrono::seconds every{3600};
    int keep = 24;
};

// Reads "90s", "15m", "6h" or "2d" (a bare number is seconds)
bool ParseDuration(const std::string& text, std::chrono::seconds& duration);

class Backups {
public:
    // Writes a consistent copy of the board to the file; false with a reason
    using Copy = std::function<bool(const std::string& target, long& players, std::string& error)>;

    ~Backups();
    // Makes the folder if need be; the first copy is due at once unless the
    // newest one there is younger than the period
    bool Start(const BackupPlan& plan, const std::string& dbPath, Copy copy, std::string& error);
    void Stop();

private:
    void Run();
    bool TakeOne(std::string& written, long& players, std::string& error);
    void Prune();
    std::vector<std::string> Taken() const;   // this board's backups in the folder, oldest first

    BackupPlan plan_;
    std::string stem_;   // "scores" for scores.sqlite: backups are scores-YYYYMMDDTHHMMSSZ.sqlite
    std::string db_;
    Copy copy_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
};

} // namespace server

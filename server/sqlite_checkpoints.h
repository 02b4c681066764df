// Copying the SQLite log back into the database file while the server runs,
// so the log stays small, the main file holds the rows and a restart after a
// crash replays little. The work happens on a thread of its own (a
// checkpoint syncs the disk, which would stall the request that triggered
// it), except when the log reaches its hard bound: then the writer waits.
#pragma once
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace server {

// The log's bounds, in pages (4 KiB each by default): when this many pages
// have come in since the last checkpoint the thread is woken; at the second
// the writer checkpoints itself, so the log never holds much more (about
// 3.9 MiB with 4 KiB pages)
constexpr int kCheckpointPages = 250;
constexpr int kWalHardPages = 1000;

class Checkpointer {
public:
    ~Checkpointer();
    // Opens a connection of its own on the file and starts the thread;
    // `writer` is the connection every write goes through
    bool Start(const std::string& path, sqlite3* writer, std::string& error);
    void Stop();
    // From the writer's commit hook, with the writer's lock held: the pages
    // now in the log
    void Committed(int walPages);

private:
    void Run();
    void Checkpoint(sqlite3* db, int mode);

    sqlite3* db_ = nullptr;
    sqlite3* writer_ = nullptr;
    std::string path_;
    std::thread thread_;
    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool due_ = false;
    std::atomic<long> commits_{0};
    std::atomic<int> copied_{0};   // pages of the log the last checkpoint had copied
    int lastWalPages_ = 0;         // the writer's own: a drop means the log started over
    // Only one connection can checkpoint at a time; the other would be
    // turned away rather than wait
    std::mutex running_;
    int walPages_ = 0;          // in the log after the last checkpoint
    std::string lastError_;     // so a failing checkpoint is logged once, not every second
};

} // namespace server

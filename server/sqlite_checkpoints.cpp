#include "server/sqlite_checkpoints.h"

#include <chrono>
#include <cstdio>

#include "server/refusal_log.h"

namespace server {

namespace {
// With no commit over a whole pass the board is idle: the log is then
// emptied altogether, which holds back writers for a moment only
constexpr auto kPass = std::chrono::seconds(1);
} // namespace

Checkpointer::~Checkpointer() { Stop(); }

bool Checkpointer::Start(const std::string& path, sqlite3* writer, std::string& error)
{
    path_ = path;
    writer_ = writer;
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + " a second time for checkpoints: " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 1000);
    // A connection that has never read the database does not know it is in
    // WAL mode, and its checkpoints quietly do nothing
    if (sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = "cannot read " + path + " for checkpoints: " + sqlite3_errmsg(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void Checkpointer::Stop()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(wakeLock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void Checkpointer::Committed(int walPages)
{
    commits_++;
    if (walPages < lastWalPages_) copied_ = 0;
    lastWalPages_ = walPages;
    if (walPages >= kWalHardPages) {
        // No other write can start while this one holds the writer's lock,
        // so this checkpoint copies everything and the next commit starts
        // the log over
        std::lock_guard<std::mutex> hold(running_);
        Checkpoint(writer_, SQLITE_CHECKPOINT_PASSIVE);
    } else if (walPages - copied_ >= kCheckpointPages) {
        {
            std::lock_guard<std::mutex> hold(wakeLock_);
            due_ = true;
        }
        wake_.notify_one();
    }
}

void Checkpointer::Run()
{
    long seen = commits_;
    std::unique_lock<std::mutex> wait(wakeLock_);
    while (true) {
        wake_.wait_for(wait, kPass, [this] { return stop_ || due_; });
        if (stop_) return;
        bool idle = !due_ && commits_ == seen;
        due_ = false;
        seen = commits_;
        wait.unlock();
        {
            std::lock_guard<std::mutex> hold(running_);
            if (!idle) Checkpoint(db_, SQLITE_CHECKPOINT_PASSIVE);
            else if (walPages_ > 0) Checkpoint(db_, SQLITE_CHECKPOINT_TRUNCATE);
        }
        wait.lock();
    }
}

void Checkpointer::Checkpoint(sqlite3* db, int mode)
{
    int pages = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db, nullptr, mode, &pages, &copied);
    // Busy only means readers or a writer were in the way; the next pass tries again
    if (rc == SQLITE_OK || rc == SQLITE_BUSY) {
        if (rc == SQLITE_OK) {
            walPages_ = pages;
            copied_ = copied;
        }
        if (!lastError_.empty()) std::fprintf(stderr, "%s checkpoints of %s work again\n", LogTime().c_str(), path_.c_str());
        lastError_.clear();
        return;
    }
    std::string error = sqlite3_errmsg(db);
    if (error != lastError_)
        std::fprintf(stderr, "%s checkpoint of %s failed: %s\n", LogTime().c_str(), path_.c_str(), error.c_str());
    lastError_ = error;
}

} // namespace server

// The board in one SQLite file: the embedded default, one process.
#pragma once
#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "server/score_store.h"

namespace server {

class SqliteStore final : public ScoreStore {
public:
    ~SqliteStore() override;
    // Opens or creates the database; false with a reason
    bool Open(const std::string& path, std::string& error);
    void Close();

    bool Record(const PlayerEntry& entry, BoardPtr& board) override;
    bool Top(BoardPtr& board) override;

private:
    bool Store(const PlayerEntry& entry, bool& changed);
    bool ReadBoard();
    bool Exec(const char* sql);
    void StartCheckpoints(const std::string& path);
    void StopCheckpoints();

    // Copying the log into the database syncs the disk, which would stall
    // whichever request happened to trigger it; a thread of its own does it
    sqlite3* checkpointDb_ = nullptr;
    std::thread checkpointer_;
    std::mutex checkpointLock_;
    std::condition_variable checkpointWake_;
    bool checkpointStop_ = false;

    std::mutex lock_;   // one connection, used by every server thread in turn
    sqlite3* db_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* top_ = nullptr;
    std::int64_t nextAchievement_ = 1;
    // This process is the only writer, so the board only changes when one
    // of its rows does and most requests reuse it
    BoardPtr board_;
};

} // namespace server

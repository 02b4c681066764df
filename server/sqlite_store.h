// The board in one SQLite file: the embedded default, one server process
// (the moderation commands may change it beside that process).
#pragma once
#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <string>

#include "server/score_store.h"
#include "server/sqlite_backups.h"
#include "server/sqlite_checkpoints.h"
#include "server/wal_check.h"

namespace server {

// The top ten with a mark on rows whose best is a verified run
inline constexpr const char* kTopWithMarks =
    "SELECT p.name, p.best, r.best IS NOT NULL FROM players p LEFT JOIN runs r ON r.id = p.id AND r.best = p.best"
    " ORDER BY p.best DESC, p.achieved ASC LIMIT 10";

class SqliteStore final : public ScoreStore {
public:
    ~SqliteStore() override;
    // Opens the database, or creates it when serving; false with one line
    // naming the file and SQLite's own reason when it cannot be used. What
    // an earlier crash or damage left behind is told on stderr.
    bool Open(const StoreOptions& options, std::string& error);
    void Close();

    bool Record(const PlayerEntry& entry, BoardPtr& board, std::string& error) override;
    bool Top(BoardPtr& board, std::string& error) override;
    bool List(int count, std::vector<PlayerRow>& rows, std::string& error) override;
    Change Remove(std::int64_t playerId, std::string& error) override;
    Change Rename(std::int64_t playerId, const std::u16string& name, std::string& error) override;
    Verified RecordVerified(const VerifiedEntry& verified, BoardPtr& board, std::string& error) override;
    bool RunAt(int rank, std::string& run, std::string& error) override;

    // A consistent copy of the whole database in a new file, taken a few
    // pages at a time between requests; the players it holds
    bool CopyTo(const std::string& target, long& players, std::string& error);

private:
    bool TakeLogAsPlanned(const WalReport& wal, std::string& error);
    bool OpenFile(bool serving, std::string& error);
    bool CheckIntegrity(std::string& error);
    bool SetUp(bool hadBoard, bool existed, std::string& error);
    // sqlite_verified.cpp: the owners' keys, the verified runs, the board's kind
    bool SetUpVerified(bool newBoard, int wanted, std::string& error);
    Verified StoreVerified(const VerifiedEntry& verified);
    bool StartBackgroundWork(const StoreOptions& options, std::string& error);
    bool Store(const PlayerEntry& entry, bool& changed);
    bool ReadBoard();
    void NoticeOtherWriters();
    bool Exec(const char* sql);
    Change ChangeRow(const char* sql, std::int64_t playerId, const std::string* name, std::string& error);

    std::string path_;
    Checkpointer checkpoints_;
    Backups backups_;

    std::mutex lock_;   // one connection, used by every server thread in turn
    sqlite3* db_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* top_ = nullptr;
    sqlite3_stmt* version_ = nullptr;
    std::int64_t nextAchievement_ = 1;
    // Only this process plays into the file, so the board only changes when
    // one of its rows does, or when a moderation command changes a row,
    // which the database's data version tells
    BoardPtr board_;
    std::int64_t dataVersion_ = -1;
    std::chrono::steady_clock::time_point versionChecked_{};
};

} // namespace server

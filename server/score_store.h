// Where the board lives: one interface, an embedded SQLite file or a shared
// PostgreSQL database behind it.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/player_entry.h"
#include "server/sqlite_backups.h"

namespace server {

struct BoardRow {
    std::u16string name;
    std::int64_t best = 0;
    bool operator==(const BoardRow&) const = default;
};
// The top ten, best first and the earlier achievement first on ties
using Board = std::vector<BoardRow>;
using BoardPtr = std::shared_ptr<const Board>;

// A row as the moderator sees it
struct PlayerRow {
    std::int64_t playerId = 0;
    std::u16string name;
    std::int64_t best = 0;
};

enum class Change { Done, NoSuchPlayer, Failed };

class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    // Keeps the entry in one transaction (the name always, the best only
    // when it rises) and gives the top ten after it. False with the
    // database's reason when it failed; then nothing is promised about the entry.
    virtual bool Record(const PlayerEntry& entry, BoardPtr& board, std::string& error) = 0;
    // The top ten as they stand, changes made by other processes (the
    // moderation commands) included within a second
    virtual bool Top(BoardPtr& board, std::string& error) = 0;

    //---- Moderation, from the command line, while servers run
    // The first `count` rows of the board, best first
    virtual bool List(int count, std::vector<PlayerRow>& rows, std::string& error) = 0;
    virtual Change Remove(std::int64_t playerId, std::string& error) = 0;
    virtual Change Rename(std::int64_t playerId, const std::u16string& name, std::string& error) = 0;
};

struct StoreOptions {
    // A SQLite file, or a "postgresql://" or "postgres://" connection string
    std::string db = "varnick-scores.sqlite";
    int connections = 1;   // PostgreSQL connections, one per server thread
    // False for a moderation command: a SQLite file must exist already, and
    // nothing runs in the background
    bool serving = true;
    BackupPlan backups;    // SQLite only
};

// Null with one line of reason when the database cannot be reached or used
std::unique_ptr<ScoreStore> OpenScoreStore(const StoreOptions& options, std::string& error);

bool IsPostgresLocation(const std::string& db);
// The location for the log, without any password in it
std::string DatabaseForLog(const std::string& db);

// "name|score|name|score..." as the game reads it
std::u16string BoardText(const Board& board);

// Names travel as one byte per character; the databases keep them as UTF-8
std::string NameToUtf8(const std::u16string& name);
std::u16string NameFromUtf8(const unsigned char* text);

} // namespace server

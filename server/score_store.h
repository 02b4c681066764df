// Where the board lives: one interface, an embedded SQLite file or a shared
// PostgreSQL database behind it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/player_entry.h"

namespace server {

struct BoardRow {
    std::u16string name;
    std::int64_t best = 0;
    bool operator==(const BoardRow&) const = default;
};
// The top ten, best first and the earlier achievement first on ties
using Board = std::vector<BoardRow>;
using BoardPtr = std::shared_ptr<const Board>;

class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    // Keeps the entry in one transaction (the name always, the best only
    // when it rises) and gives the top ten after it. False when the database
    // failed; then nothing is promised about the entry.
    virtual bool Record(const PlayerEntry& entry, BoardPtr& board) = 0;
    // The top ten as they stand
    virtual bool Top(BoardPtr& board) = 0;
};

// A "postgresql://" or "postgres://" connection string opens PostgreSQL with up to `connections` connections; anything else is a
// SQLite file. Null with a reason when the database cannot be reached.
std::unique_ptr<ScoreStore> OpenScoreStore(const std::string& db, int connections, std::string& error);

bool IsPostgresLocation(const std::string& db);
// The location for the log, without any password in it
std::string DatabaseForLog(const std::string& db);

// "name|score|name|score..." as the game reads it
std::u16string BoardText(const Board& board);

// Names travel as one byte per character; the databases keep them as UTF-8
std::string NameToUtf8(const std::u16string& name);
std::u16string NameFromUtf8(const unsigned char* text);

} // namespace server

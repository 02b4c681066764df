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
    bool verified = false;   // the best is a run the server replayed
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

// A signed upload whose run replayed to its claim, as the store keeps it
struct VerifiedEntry {
    PlayerEntry entry;        // number, name, and the replayed total as the best
    std::string publicKey;    // 32 bytes: the key that signed it
    std::int64_t stamp = 0;   // when it was signed; a number's uploads only rise
    std::string run;          // the run file
};
enum class Verified { Done, NotOwner, Stale, Failed };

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

    //---- Verified runs
    // In one transaction: the first key to upload for a number owns it;
    // another key is NotOwner, a stamp not above the owner's last is Stale.
    // Otherwise the row takes the name, and the run and its total when the
    // total is at least the row's verified best (a verified board drops an
    // unverified claim of the same number). Gives the top ten after it.
    virtual Verified RecordVerified(const VerifiedEntry& verified, BoardPtr& board, std::string& error) = 0;
    // The run of the verified best at board rank 1 to 10; empty when that
    // row has none (or there is no such row)
    virtual bool RunAt(int rank, std::string& run, std::string& error) = 0;
    // True when only verified uploads raise or rename rows: the exchange
    // then only reads the board
    bool VerifiedOnly() const { return verifiedOnly_; }

protected:
    bool verifiedOnly_ = false;
};

struct StoreOptions {
    // A SQLite file, or a "postgresql://" or "postgres://" connection string
    std::string db = "varnick-scores.sqlite";
    int connections = 1;   // PostgreSQL connections, one per server thread
    // False for a moderation command: a SQLite file must exist already, and
    // nothing runs in the background
    bool serving = true;
    BackupPlan backups;    // SQLite only
    // --verified (1) or --unverified (0) sets the board's kind and it is
    // kept; -1 keeps it as it is: verified for a new board, not for one
    // made before there were verified runs
    int verified = -1;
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

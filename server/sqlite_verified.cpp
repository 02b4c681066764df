// The SQLite board's verified runs: which key owns a player number, the
// run of each number's verified best, and whether the board takes only
// verified bests.
#include <cstdio>

#include "server/sqlite_store.h"

namespace server {

namespace {

// The owners table maps a player number to its key and last stamp, the runs table holds the best
// and the run that proved it, and settings holds the board's kind. IF NOT EXISTS leaves the rows
// of an existing board as they are.
const char* kVerifiedSchema =
    "CREATE TABLE IF NOT EXISTS owners (id INTEGER PRIMARY KEY, public_key BLOB NOT NULL, stamp INTEGER NOT NULL);"
    // A row is verified while its best is the best of its run here
    "CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY, best INTEGER NOT NULL, run BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value INTEGER NOT NULL);";

// One statement with its values bound by `bind`; `row` sees each row
template <typename Bind, typename Row>
int Query(sqlite3* db, const char* sql, Bind bind, Row row)
{
    // Returns the last result code: SQLITE_DONE once every row was stepped, otherwise the prepare
    // or step error. Callers treat only SQLITE_DONE as success. The statement is finalized on
    // every path.
    sqlite3_stmt* s = nullptr;
    int step = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (step == SQLITE_OK) {
        bind(s);
        while ((step = sqlite3_step(s)) == SQLITE_ROW) row(s);
    }
    sqlite3_finalize(s);
    return step;
}

void BindBlob(sqlite3_stmt* s, int at, const std::string& bytes)
{
    // SQLITE_TRANSIENT has SQLite take its own copy, so the string may go before the statement
    // steps.
    sqlite3_bind_blob(s, at, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
}

std::string BlobAt(sqlite3_stmt* s, int column)
{
    // A NULL column gives no data and reads as an empty string; this is how a row with no verified
    // run looks.
    const void* data = sqlite3_column_blob(s, column);
    return data ? std::string(static_cast<const char*>(data), std::size_t(sqlite3_column_bytes(s, column))) : "";
}

} // namespace

bool SqliteStore::SetUpVerified(bool newBoard, int wanted, std::string& error)
{
    int stored = -1;
    bool ok = Exec(kVerifiedSchema);
    ok = ok && Query(db_, "SELECT value FROM settings WHERE key = 'verified'", [](sqlite3_stmt*) {},
                     [&](sqlite3_stmt* s) { stored = sqlite3_column_int(s, 0); }) == SQLITE_DONE;
    // An explicit wanted value (0 or more) wins, then the stored one, then the board's age. With
    // wanted -1, no stored row and newBoard false, kind is 0.
    int kind = wanted >= 0 ? wanted : stored >= 0 ? stored : newBoard ? 1 : 0;
    // Written only when it changes: a server must still start on a full disk
    if (ok && kind != stored)
        ok = Query(db_, "INSERT OR REPLACE INTO settings (key, value) VALUES ('verified', ?1)",
                   [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, kind); }, [](sqlite3_stmt*) {}) == SQLITE_DONE;
    if (!ok) {
        error = "cannot set up the verified runs in " + path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    verifiedOnly_ = kind != 0;
    return true;
}

Verified SqliteStore::StoreVerified(const VerifiedEntry& v)
{
    const std::int64_t id = v.entry.playerId;
    auto bindId = [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, id); };
    std::string ownerKey;
    std::int64_t lastStamp = -1, runBest = -1;
    // With no owner row, lastStamp stays -1, so any key may claim an unowned number.
    if (Query(db_, "SELECT public_key, stamp FROM owners WHERE id = ?1", bindId, [&](sqlite3_stmt* s) {
            ownerKey = BlobAt(s, 0);
            lastStamp = sqlite3_column_int64(s, 1);
        }) != SQLITE_DONE)
        return Verified::Failed;
    if (lastStamp >= 0 && ownerKey != v.publicKey) return Verified::NotOwner;
    // Stamps must rise strictly: resending the same entry, with an equal stamp, is Stale.
    if (lastStamp >= v.stamp) return Verified::Stale;
    if (Query(db_, "SELECT best FROM runs WHERE id = ?1", bindId,
              [&](sqlite3_stmt* s) { runBest = sqlite3_column_int64(s, 0); }) != SQLITE_DONE)
        return Verified::Failed;
    // The player row keeps the larger best. A run best of 120 against an entry of 90 leaves 120 on
    // the board and the stored run untouched; runBest is -1 when no run exists.
    const std::int64_t best = v.entry.best >= runBest ? v.entry.best : runBest;
    const std::string name = NameToUtf8(v.entry.name);
    auto none = [](sqlite3_stmt*) {};
    // The owner's stamp advances even when the run is not replaced.
    bool ok = Query(db_, "INSERT OR REPLACE INTO owners (id, public_key, stamp) VALUES (?1, ?2, ?3)",
                    [&](sqlite3_stmt* s) {
                        bindId(s);
                        BindBlob(s, 2, v.publicKey);
                        sqlite3_bind_int64(s, 3, v.stamp);
                    }, none) == SQLITE_DONE;
    // A tie replaces the run, so an equal best stores the newer run.
    if (ok && v.entry.best >= runBest)
        ok = Query(db_, "INSERT OR REPLACE INTO runs (id, best, run) VALUES (?1, ?2, ?3)", [&](sqlite3_stmt* s) {
                 bindId(s);
                 sqlite3_bind_int64(s, 2, v.entry.best);
                 BindBlob(s, 3, v.run);
             }, none) == SQLITE_DONE;
    // achieved changes only with the best, so an unchanged best keeps its place among ties in the
    // board's order.
    ok = ok && Query(db_,
                     "INSERT INTO players (id, name, best, achieved) VALUES (?1, ?2, ?3, ?4) "
                     "ON CONFLICT (id) DO UPDATE SET name = excluded.name, best = excluded.best,"
                     " achieved = CASE WHEN excluded.best <> best THEN excluded.achieved ELSE achieved END",
                     [&](sqlite3_stmt* s) {
                         bindId(s);
                         sqlite3_bind_text(s, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
                         sqlite3_bind_int64(s, 3, best);
                         sqlite3_bind_int64(s, 4, nextAchievement_);
                     }, none) == SQLITE_DONE;
    if (!ok) return Verified::Failed;
    // The counter advances only after all three writes succeed.
    nextAchievement_++;
    return Verified::Done;
}

Verified SqliteStore::RecordVerified(const VerifiedEntry& verified, BoardPtr& board, std::string& error)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!db_) return Verified::Failed;
    // IMMEDIATE takes the write lock before the reads, so no moderation command can change the
    // owner or run between the checks and the writes.
    if (!Exec("BEGIN IMMEDIATE;")) {
        error = sqlite3_errmsg(db_);
        return Verified::Failed;
    }
    Verified result = StoreVerified(verified);
    if (result == Verified::Failed) error = sqlite3_errmsg(db_);
    // NotOwner and Stale roll back without checking that rollback. Only a failed COMMIT turns the
    // result into Failed.
    bool kept = result == Verified::Done ? Exec("COMMIT;") : (Exec("ROLLBACK;"), true);
    if (!kept) {
        error = sqlite3_errmsg(db_);
        Exec("ROLLBACK;");
        result = Verified::Failed;
    }
    // Cleared on every path. Only Done rereads the board, so the other results hand back an empty
    // board pointer.
    board_.reset();
    if (result == Verified::Done && !ReadBoard()) {
        error = sqlite3_errmsg(db_);
        // Resets the top statement after a failed step, so the next read can use it.
        sqlite3_reset(top_);
        return Verified::Failed;
    }
    board = board_;
    return result;
}

bool SqliteStore::RunAt(int rank, std::string& run, std::string& error)
{
    std::lock_guard<std::mutex> hold(lock_);
    run.clear();
    // Ranks outside 1..10 give an empty run and success when the store is open. A closed store
    // gives false and leaves error as it was.
    if (!db_ || rank < 1 || rank > 10) return db_ != nullptr;
    // This uses the same order as kTopWithMarks, so OFFSET rank-1 picks the board's row: rank 3
    // skips 2 rows. A best with no matching run gives an empty run.
    int step = Query(db_,
                     "SELECT r.run FROM players p LEFT JOIN runs r ON r.id = p.id AND r.best = p.best"
                     " ORDER BY p.best DESC, p.achieved ASC LIMIT 1 OFFSET ?1",
                     [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, rank - 1); },
                     [&](sqlite3_stmt* s) { run = BlobAt(s, 0); });
    if (step != SQLITE_DONE) error = sqlite3_errmsg(db_);
    return step == SQLITE_DONE;
}

} // namespace server

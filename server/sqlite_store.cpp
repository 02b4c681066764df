#include "server/sqlite_store.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "server/refusal_log.h"
#include "server/wal_check.h"

namespace server {

namespace {

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS players ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " best INTEGER NOT NULL,"
    " achieved INTEGER NOT NULL);"   // order in which bests were reached, for ties
    "CREATE INDEX IF NOT EXISTS players_board ON players (best DESC, achieved ASC);";

// A moderation command's change shows on a running server's board within this
constexpr auto kVersionCheck = std::chrono::milliseconds(100);
// A backup copies this many pages between two requests' turns
constexpr int kBackupPagesPerStep = 256;
// The log is cut back to this size whenever it starts over (see sqlite_checkpoints.h)
constexpr long long kWalSizeLimit = 4 * 1024 * 1024;

// Reset before use, so a statement that failed last time starts clean
sqlite3_stmt* Ready(sqlite3_stmt* statement)
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return statement;
}

// SQLite's report of a problem can run over lines ("*** in database main ***" first); the log wants one
std::string OneLine(const std::string& report)
{
    std::string line = report;
    const std::string banner = "*** in database main ***";
    if (line.rfind(banner, 0) == 0) line.erase(0, banner.size());
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? "" : line.substr(start);
}

void Say(const std::string& line) { std::fprintf(stderr, "varnick-score-server: %s\n", line.c_str()); }

// A damaged log is kept beside the database, before SQLite drops what it
// cannot replay, for whoever wants to dig out what the damage took; a log
// set aside is moved there. Empty when that failed.
std::string KeepLog(const std::string& walPath, bool move)
{
    std::string kept = walPath + ".damaged-" + LogTime();
    std::error_code failed;
    if (move) std::filesystem::rename(walPath, kept, failed);
    else std::filesystem::copy_file(walPath, kept, failed);
    if (failed) return "";
    // The wal-index described the log moved away
    if (move) std::filesystem::remove(walPath.substr(0, walPath.size() - 4) + "-shm", failed);
    return kept;
}

void TellAboutLog(const std::string& path, const WalReport& wal, double millis)
{
    if (wal.frames > 0) {
        char line[256];
        std::snprintf(line, sizeof line, "replayed %ld transactions (%lld KiB) from %s-wal in %.0f ms, left by a"
                      " server that did not stop cleanly", wal.transactions, wal.bytes / 1024, path.c_str(), millis);
        Say(line);
    }
}

} // namespace

SqliteStore::~SqliteStore() { Close(); }

bool SqliteStore::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool SqliteStore::Open(const StoreOptions& options, std::string& error)
{
    path_ = options.db;
    struct stat file;
    bool existed = stat(path_.c_str(), &file) == 0;
    if (!options.serving && !existed) {
        error = "no board at " + path_;
        return false;
    }
    // Only a server coming up finds the log as a crash left it; beside a
    // running server the log is still being written
    WalReport wal;
    if (options.serving) wal = ReadWal(path_);
    if (!TakeLogAsPlanned(wal, error)) return false;
    auto start = std::chrono::steady_clock::now();
    if (!OpenFile(options.serving, error)) return false;
    TellAboutLog(path_, wal, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    bool hadBoard = false;
    sqlite3_stmt* table = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'players'", -1, &table,
                           nullptr) == SQLITE_OK)
        hadBoard = sqlite3_step(table) == SQLITE_ROW;
    sqlite3_finalize(table);
    // The verified runs' tables first: the board's statements read them
    if (!CheckIntegrity(error) || !SetUpVerified(!hadBoard, options.serving ? options.verified : -1, error) ||
        !SetUp(hadBoard, existed, error) || !StartBackgroundWork(options, error)) {
        Close();
        return false;
    }
    return true;
}

bool SqliteStore::TakeLogAsPlanned(const WalReport& wal, std::string& error)
{
    if (wal.damage.empty()) return true;
    std::string kept = KeepLog(path_ + "-wal", wal.plan == LogPlan::SetAside);
    std::string line = wal.damage + (kept.empty() ? "" : "; the log as it was is kept in " + kept);
    // A log that stays where it is would be replayed after all
    if (wal.plan == LogPlan::SetAside && kept.empty()) line = wal.damage + ", but the log cannot be moved aside";
    if (wal.plan == LogPlan::Refuse || (wal.plan == LogPlan::SetAside && kept.empty())) {
        error = line;
        return false;
    }
    Say(line);
    return true;
}

bool SqliteStore::OpenFile(bool serving, std::string& error)
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (serving ? SQLITE_OPEN_CREATE : 0);
    bool ok = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) == SQLITE_OK;
    if (ok) {
        // A moderation command waits its turn behind the server's writes
        sqlite3_busy_timeout(db_, serving ? 2000 : 10000);
        // WAL: a crash of the server keeps every committed row; NORMAL syncs at
        // checkpoints, which only a power cut rather than a killed process can beat.
        // Reading the journal mode is the first read, which replays any log.
        ok = Exec("PRAGMA journal_mode=WAL;") && Exec("PRAGMA synchronous=NORMAL;");
    }
    if (!ok) {
        error = "cannot use the database " + path_ + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        Close();
    }
    return ok;
}

bool SqliteStore::CheckIntegrity(std::string& error)
{
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
        error = "cannot check the database " + path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    std::string first;
    int problems = 0, step;
    while ((step = sqlite3_step(check)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check, 0);
        std::string line = text ? reinterpret_cast<const char*>(text) : "";
        if (line == "ok") continue;
        if (problems++ == 0) first = OneLine(line);
    }
    if (step != SQLITE_DONE && problems == 0) {
        first = sqlite3_errmsg(db_);
        problems = 1;
    }
    sqlite3_finalize(check);
    if (problems == 0) return true;
    error = "the database " + path_ + " is damaged (SQLite: " + first +
            (problems > 1 ? "; " + std::to_string(problems - 1) + " more problems" : "") +
            "): restore a backup, as the README says";
    return false;
}

bool SqliteStore::SetUp(bool hadBoard, bool existed, std::string& error)
{
    bool ok = Exec(kSchema);
    ok = ok && sqlite3_prepare_v2(db_, "SELECT best FROM players WHERE id = ?1 AND name = ?2", -1, &find_, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db_,
                                  "INSERT INTO players (id, name, best, achieved) VALUES (?1, ?2, ?3, ?4) "
                                  "ON CONFLICT (id) DO UPDATE SET name = excluded.name,"
                                  " best = max(best, excluded.best),"
                                  " achieved = CASE WHEN excluded.best > best THEN excluded.achieved ELSE achieved END",
                                  -1, &insert_, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db_, kTopWithMarks, -1, &top_, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &version_, nullptr) == SQLITE_OK;
    sqlite3_stmt* last = nullptr;
    ok = ok && sqlite3_prepare_v2(db_, "SELECT coalesce(max(achieved), 0) FROM players", -1, &last, nullptr) == SQLITE_OK;
    if (ok && sqlite3_step(last) == SQLITE_ROW) nextAchievement_ = sqlite3_column_int64(last, 0) + 1;
    sqlite3_finalize(last);
    if (!ok) {
        error = "cannot set up the database " + path_ + ": " + sqlite3_errmsg(db_);
        return false;
    }
    if (!hadBoard && !existed) Say("starting a new board in " + path_);
    else if (!hadBoard) Say(path_ + " held no board (an empty file): starting a new board in it");
    return true;
}

bool SqliteStore::StartBackgroundWork(const StoreOptions& options, std::string& error)
{
    if (!options.serving) return true;
    // Checkpoints come from the commit hook and the checkpoint thread, not
    // from SQLite's own automatic ones, which would run inside a request
    Exec("PRAGMA wal_autocheckpoint=0;");
    Exec(("PRAGMA journal_size_limit=" + std::to_string(kWalSizeLimit) + ";").c_str());
    if (!checkpoints_.Start(path_, db_, error)) return false;
    sqlite3_wal_hook(
        db_,
        [](void* checkpoints, sqlite3*, const char*, int pages) {
            static_cast<Checkpointer*>(checkpoints)->Committed(pages);
            return SQLITE_OK;
        },
        &checkpoints_);
    if (options.backups.folder.empty()) return true;
    return backups_.Start(options.backups, path_,
                          [this](const std::string& target, long& players, std::string& why) {
                              return CopyTo(target, players, why);
                          },
                          error);
}

void SqliteStore::Close()
{
    backups_.Stop();
    checkpoints_.Stop();
    for (sqlite3_stmt** s : {&find_, &insert_, &top_, &version_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

// Most exchanges repeat what is stored already; those are only read
bool SqliteStore::Store(const PlayerEntry& entry, bool& changed)
{
    std::string name = NameToUtf8(entry.name);
    sqlite3_stmt* find = Ready(find_);
    sqlite3_bind_int64(find, 1, entry.playerId);
    sqlite3_bind_text(find, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
    int step = sqlite3_step(find);
    bool same = step == SQLITE_ROW && sqlite3_column_int64(find, 0) >= entry.best;
    if (step != SQLITE_ROW && step != SQLITE_DONE) return false;
    sqlite3_reset(find);
    changed = !same;
    if (same) return true;
    sqlite3_stmt* insert = Ready(insert_);
    sqlite3_bind_int64(insert, 1, entry.playerId);
    sqlite3_bind_text(insert, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, entry.best);
    sqlite3_bind_int64(insert, 4, nextAchievement_);
    if (sqlite3_step(insert) != SQLITE_DONE) return false;
    sqlite3_reset(insert);
    nextAchievement_++;
    return true;
}

bool SqliteStore::ReadBoard()
{
    auto board = std::make_shared<Board>();
    sqlite3_stmt* top = Ready(top_);
    int step;
    while ((step = sqlite3_step(top)) == SQLITE_ROW)
        board->push_back({NameFromUtf8(sqlite3_column_text(top, 0)), sqlite3_column_int64(top, 1),
                          sqlite3_column_int(top, 2) != 0});
    if (step != SQLITE_DONE) return false;
    sqlite3_reset(top);
    board_ = std::move(board);
    return true;
}

void SqliteStore::NoticeOtherWriters()
{
    auto now = std::chrono::steady_clock::now();
    if (now - versionChecked_ < kVersionCheck) return;
    versionChecked_ = now;
    sqlite3_stmt* version = Ready(version_);
    if (sqlite3_step(version) == SQLITE_ROW) {
        std::int64_t v = sqlite3_column_int64(version, 0);
        if (v != dataVersion_) board_.reset();
        dataVersion_ = v;
    }
    sqlite3_reset(version);
}

// A failed statement is reset only once its reason is read, which a reset may replace
bool SqliteStore::Record(const PlayerEntry& entry, BoardPtr& board, std::string& error)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!db_) return false;
    NoticeOtherWriters();
    bool changed = false;
    if (!Store(entry, changed) || ((changed || !board_) && !ReadBoard())) {
        error = sqlite3_errmsg(db_);
        for (sqlite3_stmt* s : {find_, insert_, top_}) sqlite3_reset(s);
        board_.reset();
        return false;
    }
    board = board_;
    return true;
}

bool SqliteStore::Top(BoardPtr& board, std::string& error)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!db_) return false;
    NoticeOtherWriters();
    if (!board_ && !ReadBoard()) {
        error = sqlite3_errmsg(db_);
        sqlite3_reset(top_);
        return false;
    }
    board = board_;
    return true;
}

bool SqliteStore::List(int count, std::vector<PlayerRow>& rows, std::string& error)
{
    std::lock_guard<std::mutex> hold(lock_);
    sqlite3_stmt* list = nullptr;
    int step = sqlite3_prepare_v2(db_, "SELECT id, name, best FROM players ORDER BY best DESC, achieved ASC LIMIT ?1",
                                  -1, &list, nullptr);
    if (step == SQLITE_OK) {
        sqlite3_bind_int(list, 1, count);
        while ((step = sqlite3_step(list)) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int64(list, 0), NameFromUtf8(sqlite3_column_text(list, 1)),
                            sqlite3_column_int64(list, 2)});
    }
    if (step != SQLITE_DONE) error = sqlite3_errmsg(db_);
    sqlite3_finalize(list);
    return step == SQLITE_DONE;
}

Change SqliteStore::ChangeRow(const char* sql, std::int64_t playerId, const std::string* name, std::string& error)
{
    std::lock_guard<std::mutex> hold(lock_);
    sqlite3_stmt* change = nullptr;
    int step = sqlite3_prepare_v2(db_, sql, -1, &change, nullptr);
    if (step == SQLITE_OK) {
        sqlite3_bind_int64(change, 1, playerId);
        if (name) sqlite3_bind_text(change, 2, name->data(), int(name->size()), SQLITE_TRANSIENT);
        step = sqlite3_step(change);
    }
    if (step != SQLITE_DONE) error = sqlite3_errmsg(db_);
    sqlite3_finalize(change);
    if (step != SQLITE_DONE) return Change::Failed;
    return sqlite3_changes(db_) > 0 ? Change::Done : Change::NoSuchPlayer;
}

Change SqliteStore::Remove(std::int64_t playerId, std::string& error)
{
    return ChangeRow("DELETE FROM players WHERE id = ?1", playerId, nullptr, error);
}

Change SqliteStore::Rename(std::int64_t playerId, const std::u16string& name, std::string& error)
{
    std::string utf8 = NameToUtf8(name);
    return ChangeRow("UPDATE players SET name = ?2 WHERE id = ?1", playerId, &utf8, error);
}

bool SqliteStore::CopyTo(const std::string& target, long& players, std::string& error)
{
    std::remove(target.c_str());
    sqlite3* out = nullptr;
    if (sqlite3_open_v2(target.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = "cannot make " + target + ": " + (out ? sqlite3_errmsg(out) : "out of memory");
        sqlite3_close(out);
        return false;
    }
    sqlite3_backup* copy = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        copy = db_ ? sqlite3_backup_init(out, "main", db_, "main") : nullptr;
    }
    int step = SQLITE_ERROR;
    // Pages this connection writes meanwhile reach the copy too, so it
    // never has to start over, and no read is held open between steps to
    // keep the log from starting over
    for (int busy = 0; copy && busy < 1000;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            step = sqlite3_backup_step(copy, kBackupPagesPerStep);
        }
        if (step != SQLITE_OK && step != SQLITE_BUSY && step != SQLITE_LOCKED) break;
        busy += step != SQLITE_OK;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (copy) sqlite3_backup_finish(copy);
    }
    bool ok = step == SQLITE_DONE;
    if (!ok) error = copy ? sqlite3_errstr(step) : sqlite3_errmsg(out);
    sqlite3_stmt* count = nullptr;
    if (ok && sqlite3_prepare_v2(out, "SELECT count(*) FROM players", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        players = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    if (sqlite3_close(out) != SQLITE_OK && ok) {
        error = "cannot close " + target;
        ok = false;
    }
    return ok;
}

} // namespace server

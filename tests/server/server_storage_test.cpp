// The SQLite board on disk: its log stays small under a flood and its rows
// reach the main file, a crash replays little, damage is told and loses
// only what it must, and backups bring the board back.
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/server/server_client.h"
#include "tests/server/server_process.h"

using namespace testsupport;

namespace {

// The bound the server keeps its log under: 1000 pages of 4 KiB and their
// frame headers, plus the last transaction, is about 3.95 MiB
constexpr long long kWalBound = 4 * 1024 * 1024;
constexpr long long kFrameBytes = 4096 + 24;

long long FileSize(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? s.st_size : -1;
}

// The rows a copy of the main file holds on its own, without the log: what
// has been checkpointed
std::map<int, int> MainFileBests(const std::string& db)
{
    std::string copy = db + ".alone";
    std::filesystem::copy_file(db, copy, std::filesystem::copy_options::overwrite_existing);
    std::map<int, int> bests;
    sqlite3* handle = nullptr;
    // Immutable: the copy's own log is not looked for
    if (sqlite3_open_v2(("file:" + copy + "?immutable=1").c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(handle, "SELECT id, best FROM players", -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) bests[sqlite3_column_int(s, 0)] = sqlite3_column_int(s, 1);
        sqlite3_finalize(s);
    }
    sqlite3_close(handle);
    std::remove(copy.c_str());
    return bests;
}

// Acknowledged rows missing from what is stored
int MissingRows(const std::map<int, int>& acknowledged, const std::map<int, int>& stored)
{
    int missing = 0;
    for (auto [id, best] : acknowledged) {
        auto it = stored.find(id);
        missing += it == stored.end() || it->second < best;
    }
    return missing;
}

// New players from several clients at once, each answered 200 kept
class Flood {
public:
    // Players first, first + 1, ... until `count` are sent or Stop
    void Start(int port, int first, int count, int clients = 12)
    {
        next_ = first;
        end_ = first + count;
        for (int c = 0; c < clients; c++) {
            threads_.emplace_back([this, port] {
                for (int id; !stop_ && (id = next_++) < end_;) {
                    if (ExchangeBest(port, id, 1000 + id % 5000).status != 200) continue;
                    std::lock_guard<std::mutex> hold(lock_);
                    acknowledged_[id] = 1000 + id % 5000;
                }
            });
        }
    }
    void Stop()
    {
        stop_ = true;
        Join();
    }
    void Join()
    {
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }
    std::map<int, int> Acknowledged()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return acknowledged_;
    }

private:
    std::atomic<int> next_{0};
    int end_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::map<int, int> acknowledged_;
};

// Watches a file's size from a thread of its own, keeping the largest seen
class SizeWatch {
public:
    explicit SizeWatch(std::string path) : path_(std::move(path))
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                largest_ = std::max(largest_.load(), FileSize(path_));
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~SizeWatch() { Stop(); }
    long long Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return largest_;
    }

private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> largest_{0};
    std::thread thread_;
};

std::string ReadBytes(const std::string& path) { return ReadWholeFile(path); }

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at)
{
    auto b = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Frames at the start of the log that belong to its current generation
// (their salts are the header's); what SQLite may replay
long CurrentFrames(const std::string& wal)
{
    long frames = 0;
    for (std::size_t at = 32; at + kFrameBytes <= wal.size(); at += kFrameBytes, frames++)
        if (BigEndian32(wal, at + 8) != BigEndian32(wal, 16) || BigEndian32(wal, at + 12) != BigEndian32(wal, 20)) break;
    return frames;
}

// Kills the server while a flood writes, so the log holds frames
std::map<int, int> KillDuringFlood(ServerProcess& server, int first)
{
    Flood flood;
    flood.Start(server.port, first, 1000000);
    WaitFor([&] { return flood.Acknowledged().size() >= 3000; }, 120);
    server.Kill();
    flood.Stop();
    return flood.Acknowledged();
}

TEST(SqliteLog, AFloodKeepsTheLogBoundedTheRowsReachTheMainFileAndACrashReplaysLittle)
{
    ServerProcess server;
    ASSERT_TRUE(server.Start({"--rate-limit", "0", "--connections-per-address", "0"})) << server.Log();
    std::string wal = server.db + "-wal";

    // 20,000 new players, each a write
    SizeWatch watch(wal);
    Flood flood;
    auto start = std::chrono::steady_clock::now();
    flood.Start(server.port, 1, 20000);
    flood.Join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long long largest = watch.Stop();
    std::map<int, int> acknowledged = flood.Acknowledged();
    std::printf("flood: %zu new players in %.1f s, largest log %lld bytes (bound %lld)\n", acknowledged.size(), seconds,
                largest, kWalBound);
    EXPECT_EQ(acknowledged.size(), 20000u);
    EXPECT_LE(largest, kWalBound);
    EXPECT_GT(largest, 0);

    // Once the board is idle the log is emptied into the main file
    bool settled = WaitFor([&] { return FileSize(wal) <= 0 && MissingRows(acknowledged, MainFileBests(server.db)) == 0; }, 30);
    EXPECT_TRUE(settled) << "log " << FileSize(wal) << " bytes, main file missing "
                         << MissingRows(acknowledged, MainFileBests(server.db)) << " rows";
    EXPECT_EQ(MainFileBests(server.db).size(), 20000u);

    // A crash in the middle of a flood: the restart replays at most what
    // the bounded log holds, and keeps every answered row
    std::map<int, int> more = KillDuringFlood(server, 100000);
    long long walAtKill = FileSize(wal);
    ASSERT_TRUE(server.Start({"--rate-limit", "0", "--connections-per-address", "0"})) << server.Log();
    std::printf("restart after kill -9 with a %lld-byte log: %.0f ms to listening\n", walAtKill, server.startMillis);
    RecordProperty("restart_ms", int(server.startMillis));
    EXPECT_LE(walAtKill, kWalBound);
    // What the log held is replayed; a kill in the middle of writing a
    // transaction leaves that one to be dropped, and says so
    std::string log = server.Log();
    EXPECT_TRUE(log.find("replayed ") != std::string::npos || log.find("ends inside a transaction") != std::string::npos)
        << log;
    more.insert(acknowledged.begin(), acknowledged.end());
    EXPECT_EQ(MissingRows(more, StoredBests(server.db)), 0);
    EXPECT_EQ(server.Stop(), 0);
}

// A flipped byte in the log of a server killed mid-flood. What the file and
// the log can still give depends on where the damage falls against the
// checkpoints, and each way is checked as what it is: replaying the log up
// to the damage, starting from the file alone when it already holds
// everything before the damage, or, when a crash cut a checkpoint short
// across the damage or a checkpoint left the file a mix of pages, refusing
// to start at all.
TEST(SqliteLog, AFlippedByteInTheLogLosesOnlyRowsSinceTheLastCheckpointAndIsTold)
{
    ServerProcess server;
    std::map<int, int> acknowledged;
    std::string wal;
    long frames = 0;
    // A kill that lands after the log started over (new salts in its header)
    // but before two frames of the new round were written leaves nothing to
    // damage; that is SQLite's way, not the server's, so the crash is made
    // again on the same board until the log holds frames
    for (int crash = 0; crash < 5 && frames < 2; crash++) {
        ASSERT_TRUE(server.Start({"--rate-limit", "0", "--connections-per-address", "0"})) << server.Log();
        std::map<int, int> more = KillDuringFlood(server, 1 + crash * 100000);
        acknowledged.insert(more.begin(), more.end());
        wal = ReadBytes(server.db + "-wal");
        frames = CurrentFrames(wal);
        if (frames < 2) std::printf("the kill left %ld frames of the log's current round; crashing again\n", frames);
    }
    ASSERT_GE(frames, 2) << "five kills left no frames to damage: " << wal.size() << " bytes";
    std::map<int, int> checkpointed = MainFileBests(server.db);
    // One byte in the page of the middle frame
    std::size_t at = 32 + std::size_t(frames / 2) * kFrameBytes + 24 + 1000;
    wal[at] = char(wal[at] ^ 0x20);
    WriteBytes(server.db + "-wal", wal);

    std::size_t logStart = server.Log().size();
    bool started = server.Start({"--rate-limit", "0"});
    std::string log = server.Log().substr(logStart);
    std::string damaged = "varnick-score-server: the log " + server.db + "-wal is damaged at frame " +
                          std::to_string(frames / 2 + 1);
    EXPECT_EQ(log.rfind(damaged, 0), 0u) << log;
    EXPECT_NE(log.find("the log as it was is kept in " + server.db + "-wal.damaged-"), std::string::npos) << log;
    int notCheckpointed = MissingRows(acknowledged, checkpointed);
    if (!started) {
        EXPECT_EQ(server.exitCode, 1);
        // A copy the kill cut short, or a finished one that passed over pages a reader still needed
        bool cutShort = log.find(", inside a checkpoint that a crash cut short: ") != std::string::npos;
        bool passedOver = log.find(", within what a checkpoint copied into the database file, which passed over"
                                   " pages a reader still needed: ") != std::string::npos;
        EXPECT_TRUE(cutShort || passedOver) << log;
        EXPECT_NE(log.find(": the board cannot be made whole from the file and the log; restore a backup, as the"
                           " README says"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        std::printf("flipped log byte inside a checkpoint %s: the start was refused\n",
                    cutShort ? "the kill cut short" : "that passed over pages");
        return;
    }
    bool fromFile = log.find(", within what the database file already holds: starting from the file alone") !=
                    std::string::npos;
    std::map<int, int> stored = StoredBests(server.db);
    int lost = MissingRows(acknowledged, stored);
    std::printf("flipped log byte (%s): %d of %zu acknowledged rows lost, of the %d not yet in the main file;"
                " every row the main file held kept\n", fromFile ? "started from the file alone" : "log replayed to it",
                lost, acknowledged.size(), notCheckpointed);
    EXPECT_EQ(MissingRows(checkpointed, stored), 0);
    EXPECT_LE(lost, notCheckpointed);
    if (fromFile) {
        EXPECT_EQ(stored, checkpointed);
    }
    EXPECT_EQ(ExchangeBest(server.port, 7, 1).status, 200);
}

// A server that has written `rows` players and been stopped cleanly
void BoardOf(ServerProcess& server, int rows)
{
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    for (int id = 1; id <= rows; id++) ASSERT_EQ(ExchangeBest(server.port, id, id * 10).status, 200);
    ASSERT_EQ(server.Stop(), 0);
}

// The files a crash leaves of a board that a second connection writes
// while the server is down: rows 1001 to 1200 in one transaction, then a
// raise of half of them in a second, and one checkpoint, all while a reader
// looks at the board as of the first transaction (which also keeps the log
// from starting over). A checkpoint before the raise copies the first
// transaction whole; one after it can copy no further than the reader's
// view and passes over the pages the raise wrote again. The log, the
// wal-index and the database file are copied as they stand with both
// connections open, as a kill -9 would leave them.
std::map<int, int> CrashImageWithACheckpoint(const std::string& db, const std::string& image, bool afterTheRaise)
{
    sqlite3 *writer = nullptr, *reader = nullptr;
    EXPECT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
    EXPECT_EQ(sqlite3_open(db.c_str(), &reader), SQLITE_OK);
    auto exec = [](sqlite3* handle, const std::string& sql) {
        EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    };
    exec(writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    exec(writer, "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE i < 1200)"
                 " INSERT INTO players (id, name, best, achieved) SELECT i, 'P' || i, i, i FROM n; COMMIT;");
    std::map<int, int> first = StoredBests(db);
    long firstFrames = CurrentFrames(ReadBytes(db + "-wal"));
    sqlite3_stmt* look = nullptr;
    exec(reader, "BEGIN;");
    EXPECT_EQ(sqlite3_prepare_v2(reader, "SELECT count(*) FROM players", -1, &look, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(look), SQLITE_ROW);
    auto raiseHalf = [&] { exec(writer, "UPDATE players SET best = best + 1 WHERE id > 1100;"); };
    int logFrames = 0, copied = 0;
    auto checkpoint = [&] {
        EXPECT_EQ(sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied), SQLITE_OK);
    };
    if (afterTheRaise) {
        raiseHalf();
        checkpoint();
    } else {
        checkpoint();
        raiseHalf();
    }
    // Either way the checkpoint copied the first transaction and no more
    EXPECT_EQ(copied, firstFrames);
    EXPECT_GT(CurrentFrames(ReadBytes(db + "-wal")), firstFrames) << "the log started over";
    sqlite3_finalize(look);
    exec(reader, "COMMIT;");
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::copy_file(db + suffix, image + suffix, std::filesystem::copy_options::overwrite_existing);
    sqlite3_close(reader);
    sqlite3_close(writer);
    return first;
}

// A damaged log whose damage lies before the last finished checkpoint:
// the file alone is the board as of that checkpoint only when it copied
// every page; one that passed over pages a reader still needed left the
// file a mix of older and newer pages, and the start is refused rather
// than built on it.
TEST(SqliteLog, ADamagedLogBehindACheckpointStartsFromTheFileOnlyWhenTheCheckpointCopiedEveryPage)
{
    for (bool passedOver : {false, true}) {
        SCOPED_TRACE(passedOver ? "the checkpoint passed over pages" : "the checkpoint copied every page");
        ServerProcess server, crashed;
        BoardOf(server, 1000);
        std::map<int, int> first = CrashImageWithACheckpoint(server.db, crashed.db, passedOver);
        std::string wal = ReadBytes(crashed.db + "-wal");
        ASSERT_GE(CurrentFrames(wal), 2);
        wal[32 + 24 + 100] = char(wal[32 + 24 + 100] ^ 0x20);   // in the page of the first frame
        WriteBytes(crashed.db + "-wal", wal);
        std::string fileBefore = ReadBytes(crashed.db);

        bool started = crashed.Start({"--rate-limit", "0"});
        std::string log = crashed.Log();
        std::string damaged = "varnick-score-server: the log " + crashed.db + "-wal is damaged at frame 1";
        EXPECT_EQ(log.rfind(damaged, 0), 0u) << log;
        EXPECT_NE(log.find("the log as it was is kept in " + crashed.db + "-wal.damaged-"), std::string::npos) << log;
        if (passedOver) {
            EXPECT_FALSE(started);
            EXPECT_EQ(crashed.exitCode, 1);
            EXPECT_NE(log.find(", within what a checkpoint copied into the database file, which passed over pages a"
                               " reader still needed: the board cannot be made whole from the file and the log;"
                               " restore a backup, as the README says"), std::string::npos) << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
            // Refused with nothing touched: the log stays to be looked at
            EXPECT_EQ(ReadBytes(crashed.db), fileBefore);
            EXPECT_EQ(ReadBytes(crashed.db + "-wal"), wal);
        } else {
            ASSERT_TRUE(started) << log;
            EXPECT_NE(log.find(", within what the database file already holds: starting from the file alone, 1"
                               " transaction written after its last checkpoint lost"), std::string::npos) << log;
            EXPECT_EQ(StoredBests(crashed.db), first);
            EXPECT_EQ(first.size(), 1200u);
            EXPECT_EQ(crashed.Stop(), 0);
        }
    }
}

TEST(SqliteDamage, AnEmptyFileIsToldAndStartsANewBoard)
{
    ServerProcess server;
    WriteBytes(server.db, "");
    ASSERT_TRUE(server.Start()) << server.Log();
    EXPECT_NE(server.Log().find("varnick-score-server: " + server.db +
                                " held no board (an empty file): starting a new board in it\n"), std::string::npos)
        << server.Log();
    EXPECT_EQ(Board(ExchangeBest(server.port, 1, 5)), "P1|5");

    // A file that did not exist is a new board, said so
    ServerProcess fresh;
    ASSERT_TRUE(fresh.Start()) << fresh.Log();
    EXPECT_NE(fresh.Log().find("varnick-score-server: starting a new board in " + fresh.db + "\n"), std::string::npos);
}

TEST(SqliteDamage, ALogCutShortIsToldAndLosesOnlyItsLastTransaction)
{
    ServerProcess server;
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    std::map<int, int> acknowledged;
    for (int id = 1; id <= 40; id++) {
        ASSERT_EQ(ExchangeBest(server.port, id, id).status, 200);
        acknowledged[id] = id;
    }
    server.Kill();
    std::string wal = ReadBytes(server.db + "-wal");
    ASSERT_GT(CurrentFrames(wal), 0) << "the log was emptied before the kill";
    // Cut inside the last frame, as a disk that filled up or a careless copy would
    WriteBytes(server.db + "-wal", wal.substr(0, wal.size() - 1000));

    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    // Replayed up to the cut, or, should a checkpoint have copied everything
    // just before the kill, started from the file alone: said either way
    EXPECT_NE(server.Log().find("varnick-score-server: the log " + server.db +
                                "-wal ends inside a transaction (the server stopped mid-write, or the file was cut"
                                " short)"), std::string::npos) << server.Log();
    EXPECT_LE(MissingRows(acknowledged, StoredBests(server.db)), 1);
    EXPECT_EQ(ExchangeBest(server.port, 99, 1).status, 200);
}

TEST(SqliteDamage, ADamagedHeaderOrDamagedPagesStopTheStartWithOneLine)
{
    ServerProcess server;
    BoardOf(server, 2000);
    std::string intact = ReadBytes(server.db);
    ASSERT_GT(intact.size(), 20u * 4096);
    struct Case {
        const char* what;
        std::size_t at, size;
        std::string expected;
    } cases[] = {
        {"header", 0, 16, "varnick-score-server: cannot use the database " + server.db + ": file is not a database\n"},
        // A page of the table in the middle of the file
        {"pages", 10 * 4096, 4096, "varnick-score-server: the database " + server.db + " is damaged (SQLite: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = intact;
        for (std::size_t i = c.at; i < c.at + c.size; i++) damaged[i] = char(0xA5 ^ (i * 7));
        WriteBytes(server.db, damaged);
        std::remove((server.db + "-wal").c_str());
        std::size_t logStart = server.Log().size();
        EXPECT_FALSE(server.Start());
        EXPECT_EQ(server.exitCode, 1);
        std::string log = server.Log().substr(logStart);
        EXPECT_EQ(log.rfind(c.expected, 0), 0u) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

TEST(SqliteBackup, CopiesAreTakenWhileServingAndARestoreBringsBackEveryRowTheyHeld)
{
    ServerProcess server;
    std::string folder = server.folder + "/backups";
    ASSERT_TRUE(server.Start({"--rate-limit", "0", "--backup", folder, "--backup-every", "1s", "--backup-keep", "3"}))
        << server.Log();
    std::map<int, int> acknowledged;
    for (int id = 1; id <= 150; id++) {
        ASSERT_EQ(ExchangeBest(server.port, id, id * 3).status, 200);
        acknowledged[id] = id * 3;
    }
    // A backup taken after the last answer holds all of it; older ones are pruned
    std::size_t logStart = server.Log().size();
    auto backupsSince = [&] {
        std::string log = server.Log().substr(logStart);
        return std::count(log.begin(), log.end(), '\n');
    };
    ASSERT_TRUE(WaitFor([&] { return server.Log().find("(150 players)", logStart) != std::string::npos; }, 60))
        << server.Log().substr(logStart);
    // Four copies taken since: the oldest is gone
    ASSERT_TRUE(WaitFor([&] { return backupsSince() >= 4; }, 60)) << server.Log().substr(logStart);
    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind("scores-", 0) == 0) kept.push_back(e.path().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_LE(kept.size(), 3u);
    ASSERT_FALSE(kept.empty());
    std::string newest = kept.back();
    EXPECT_EQ(newest.rfind(folder + "/scores-", 0), 0u) << newest;
    EXPECT_EQ(StoredBests(newest), acknowledged);
    EXPECT_EQ(server.Stop(), 0);

    // The board is lost; the README's steps bring the backup back
    WriteBytes(server.db, "ruined");
    std::filesystem::copy_file(newest, server.db, std::filesystem::copy_options::overwrite_existing);
    std::remove((server.db + "-wal").c_str());
    std::remove((server.db + "-shm").c_str());
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    EXPECT_EQ(StoredBests(server.db), acknowledged);
    EXPECT_EQ(Board(ExchangeBest(server.port, 150, 1)).substr(0, 13), "P150|450|P149");
}

TEST(SqliteBackup, ABackupFolderThatCannotBeMadeStopsTheStart)
{
    ServerProcess server;
    WriteBytes(server.folder + "/file", "x");
    EXPECT_FALSE(server.Start({"--backup", server.folder + "/file/backups"}));
    EXPECT_EQ(server.exitCode, 1);
    EXPECT_NE(server.Log().find("varnick-score-server: cannot make the backup folder " + server.folder +
                                "/file/backups: Not a directory"), std::string::npos) << server.Log();
}

} // namespace

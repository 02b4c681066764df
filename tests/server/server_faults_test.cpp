// The score server binary when things go wrong around it: killed under load,
// its disk full, and requests built to hurt it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "scores/exchange.h"
#include "tests/server/raw_client.h"
#include "tests/server/server_client.h"
#include "tests/server/server_process.h"

using namespace testsupport;

namespace {

// The highest best each player was answered 200 for, from many threads
class Acknowledged {
public:
    void Add(int id, int best)
    {
        std::lock_guard<std::mutex> hold(lock_);
        int& known = bests_[id];
        known = std::max(known, best);
    }
    std::map<int, int> Bests()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return bests_;
    }

private:
    std::mutex lock_;
    std::map<int, int> bests_;
};

// Players whose stored best is below what they were acknowledged, as text
std::string Missing(const std::map<int, int>& acknowledged, const std::map<int, int>& stored)
{
    std::string missing;
    for (auto [id, best] : acknowledged) {
        auto it = stored.find(id);
        if (it == stored.end() || it->second < best)
            missing += " player " + std::to_string(id) + " acknowledged " + std::to_string(best) + " stored " +
                       (it == stored.end() ? std::string("nothing") : std::to_string(it->second)) + ";";
    }
    return missing;
}

class ServerKillTest : public testing::TestWithParam<Store> {};

TEST_P(ServerKillTest, NoAcknowledgedBestIsLostToKillsUnderLoad)
{
    ServerProcess server;
    UseFreshStore(server, GetParam());
    ASSERT_FALSE(server.db.empty());
    std::random_device seedSource;
    unsigned seed = seedSource();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    // Each client raises its own 50 players, a higher best with every request
    // and across rounds, so every later answer raises what must be kept
    constexpr int kClients = 4, kPlayersEach = 50, kRounds = 6;
    int sent[kClients] = {};
    Acknowledged acknowledged;
    for (int round = 1; round <= kRounds; round++) {
        ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; c++) {
            clients.emplace_back([&, c] {
                while (!stop) {
                    int n = ++sent[c];
                    int id = 1 + c * kPlayersEach + n % kPlayersEach;
                    if (ExchangeBest(server.port, id, n).status == 200) {
                        acknowledged.Add(id, n);
                        answered++;
                    }
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 1500)(random)));
        server.Kill();   // SIGKILL: nothing gets to finish
        stop = true;
        for (std::thread& t : clients) t.join();
        EXPECT_GT(answered, 0) << "round " << round << " stored nothing before the kill";

        // What is on disk now, before any restart could repair or add anything
        std::map<int, int> known = acknowledged.Bests(), stored = StoredBests(server.db);
        EXPECT_EQ(Missing(known, stored), "") << "after kill " << round;
        std::printf("kill %d: %d exchanges acknowledged this round, %zu players' acknowledged bests checked\n", round,
                    answered.load(), known.size());
        RecordProperty("checked_after_kill_" + std::to_string(round), int(known.size()));
    }
    // The database the kills left behind opens and takes writes
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    EXPECT_EQ(ExchangeBest(server.port, 9999, 1).status, 200);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(Missing(acknowledged.Bests(), StoredBests(server.db)), "");
}

INSTANTIATE_TEST_SUITE_P(BothStores, ServerKillTest, testing::Values(Store::Sqlite, Store::Postgres), StoreName);

// A small tmpfs of its own, unmounted at the end; empty when mounting failed
class SmallDisk {
public:
    explicit SmallDisk(const char* size)
    {
        char pattern[] = "/tmp/vb-small-disk-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder_ = pattern;
        std::string options = std::string("size=") + size + ",mode=0755";
        if (mount("tmpfs", pattern, "tmpfs", 0, options.c_str()) == 0) path = folder_;
        else error = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
        if (!folder_.empty()) rmdir(folder_.c_str());
    }
    // Writes a file until the disk refuses more; the bytes written
    long long Fill(const std::string& name)
    {
        int fd = open((path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return -1;
        std::string block(4096, 'x');
        long long total = 0;
        for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) total += n;
        close(fd);
        return total;
    }
    std::string path, error;

private:
    std::string folder_;
};

bool Alive(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
}

TEST(ServerFullDisk, ExchangesFailCleanlyKeepWhatIsStoredAndRecoverWhenSpaceReturns)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs for the database";
    SmallDisk disk("8m");
    if (disk.path.empty()) GTEST_SKIP() << "cannot mount a small tmpfs for the database: " << disk.error;
    ServerProcess server;
    server.db = disk.path + "/scores.sqlite";
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    Acknowledged acknowledged;
    auto send = [&](int id, int best) {
        Reply r = ExchangeBest(server.port, id, best);
        if (r.status == 200) acknowledged.Add(id, best);
        return r;
    };
    for (int id = 1; id <= 30; id++) ASSERT_EQ(send(id, id * 100).status, 200);
    std::string boardBefore = Board(send(1, 100));
    ASSERT_FALSE(boardBefore.empty());

    ASSERT_GT(disk.Fill("filler"), 0);
    // New players need new pages; before long none can be had. Whatever is
    // answered 200 must be kept; anything else is an error the game reads as
    // an empty board, never a board that was not stored.
    int refused = 0, answered = 0;
    for (int id = 1000; id < 1400; id++) {
        Reply r = send(id, id);
        if (r.status == 200) {
            answered++;
            continue;
        }
        refused++;
        EXPECT_EQ(r.status, 503) << "player " << id;
        ASSERT_FALSE(r.text.empty()) << "no reply at all for player " << id;
        EXPECT_EQ(r.text.back(), u'\n');
        EXPECT_EQ(Board(r), "");
    }
    std::printf("full disk: %d exchanges refused, %d answered 200\n", refused, answered);
    EXPECT_GT(refused, 0) << "the disk never filled up";
    // The operator reads SQLite's own reason
    EXPECT_NE(server.Log().find(": database failed: database or disk is full"), std::string::npos);
    ASSERT_TRUE(Alive(server.pid)) << server.Log();
    // Players already on the board still get it
    EXPECT_EQ(Board(send(1, 100)).substr(0, 20), boardBefore.substr(0, 20));
    EXPECT_EQ(Missing(acknowledged.Bests(), StoredBests(server.db)), "");

    // Through a checkpoint on the full disk, a kill and a start on it
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_NE(send(1400, 1400).status, 200);
    server.Kill();
    EXPECT_EQ(Missing(acknowledged.Bests(), StoredBests(server.db)), "");
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    EXPECT_EQ(Board(send(1, 100)).substr(0, 20), boardBefore.substr(0, 20));
    Reply full = send(1401, 1401);
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(Board(full), "");

    // Space comes back: the same server stores again, without a restart
    ASSERT_EQ(unlink((disk.path + "/filler").c_str()), 0);
    Reply again;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (again.status != 200 && std::chrono::steady_clock::now() < deadline) {
        again = send(2000, 5000);
        if (again.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(again.status, 200) << server.Log().substr(server.Log().size() > 2000 ? server.Log().size() - 2000 : 0);
    EXPECT_EQ(Board(again).substr(0, 10), "P2000|5000");
    // Every player refused above is taken now
    int late = 0;
    for (int id = 1000; id < 1400; id++) late += send(id, id).status == 200;
    EXPECT_EQ(late, 400);
    EXPECT_EQ(server.Stop(), 0);
    std::map<int, int> stored = StoredBests(server.db);
    EXPECT_EQ(Missing(acknowledged.Bests(), stored), "");
    EXPECT_EQ(stored.size(), 30u + 400u + 1u);   // the refused 1400 and 1401 were never sent again
}

long ResidentKiB(pid_t pid)
{
    std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// Requests no game sends. Most are refused, or garbage closed without a
// word; a sound request with a body it has no use for is answered as usual,
// and random bytes after a sound request line may happen to pass as headers.
enum class Expect { Refused, Answered, Either };
struct Hostile {
    const char* what;
    std::string bytes;
    Expect expect = Expect::Refused;
};

std::vector<Hostile> HostileRequests(std::mt19937& random)
{
    std::string valid = "GET /" + engine::ToBytes(scores::ExchangePath(U("Ann|1|5|")));
    std::string garbage(std::uniform_int_distribution<int>(1, 8192)(random), '\0');
    for (char& c : garbage) c = char(random());
    // Ended as a request is, so the server has all it will get and must answer;
    // a request left unfinished is the held connections' case below
    garbage += "\r\n\r\n";
    std::string manyHeaders = "GET / HTTP/1.0\r\n";
    for (int i = 0; i < 3000; i++) manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
    std::string chunks = valid + " HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 200; i++) chunks += "400\r\n" + std::string(1024, 'c') + "\r\n";
    return {
        {"huge URL", "GET /zuscoreme.php?gameid=15&info=" + std::string(256 * 1024, 'A') + " HTTP/1.0\r\n\r\n"},
        {"huge header", "GET / HTTP/1.0\r\nX-Pad: " + std::string(256 * 1024, 'h') + "\r\n\r\n"},
        {"many headers", manyHeaders + "\r\n"},
        {"huge body", "POST /zuscoreme.php HTTP/1.0\r\nContent-Length: 1000000000\r\n\r\n" + std::string(512 * 1024, 'b')},
        {"body on a GET", valid + " HTTP/1.0\r\nContent-Length: 300000\r\n\r\n" + std::string(300000, 'g'), Expect::Answered},
        {"chunked body", chunks, Expect::Answered},
        {"garbage", garbage},
        {"garbage after a request line", valid + " HTTP/1.0\r\n" + garbage, Expect::Either},
        {"bad version", "GET / HTTP/9.9\r\n\r\n"},
        {"no version", "GET /zuscoreme.php\r\n\r\n"},
        {"zero bytes in the path", std::string("GET /zus\0coreme.php HTTP/1.0\r\n\r\n", 32)},
        {"bad percent escapes", "GET /zuscoreme.php?gameid=%zz&info=%%%00%ff HTTP/1.0\r\n\r\n"},
        {"repeated arguments", "GET /zuscoreme.php?gameid=15&gameid=15&info=a&info=b&info=c HTTP/1.0\r\n\r\n"},
    };
}

TEST(ServerHostileRequests, AreRefusedWithoutGrowingMemory)
{
    ServerProcess server;
    // With no cap per address, so the held connections below all stay open
    ASSERT_TRUE(server.Start({"--rate-limit", "0", "--connections-per-address", "0"})) << server.Log();
    ASSERT_EQ(ExchangeBest(server.port, 1, 500).status, 200);
    std::random_device seedSource;
    unsigned seed = seedSource();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    int requests = 0;
    auto round = [&] {
        for (const Hostile& h : HostileRequests(random)) {
            for (int i = 0; i < 40; i++) {
                int status = SendRaw(server.port, h.bytes).status;
                requests++;
                bool refused = status == 0 || (status >= 400 && status < 600);
                switch (h.expect) {
                case Expect::Answered: EXPECT_EQ(status, 200) << h.what; break;
                case Expect::Refused: EXPECT_TRUE(refused) << h.what << ": " << status; break;
                case Expect::Either: EXPECT_TRUE(refused || status == 200) << h.what << ": " << status; break;
                }
            }
        }
        // Many connections each holding half a request, while a player still gets through
        std::vector<int> held;
        for (int i = 0; i < 300; i++) {
            int fd = Connect(server.port);
            if (fd >= 0 && send(fd, "GET /zuscoreme.php?gameid=15&in", 31, MSG_NOSIGNAL) == 31) held.push_back(fd);
            else if (fd >= 0) close(fd);
        }
        requests += int(held.size());
        EXPECT_EQ(held.size(), 300u);
        EXPECT_EQ(Board(ExchangeBest(server.port, 1, 500)), "P1|500");
        for (int fd : held) close(fd);
    };
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer holds freed memory back on purpose, so RSS says nothing
    // here; its leak check when the server stops (exit code 0 below) does
    for (int i = 0; i < 3; i++) round();
    std::printf("hostile requests: %d sent, RSS %ld KiB (not bounded under the address sanitizer)\n", requests,
                ResidentKiB(server.pid));
#else
    // The first rounds size the server's buffers and thread arenas; after
    // them, freed connections are reused rather than new memory taken (over
    // 30 more rounds RSS wanders within about 1.5 MiB of a plateau)
    for (int i = 0; i < 5; i++) round();
    long before = ResidentKiB(server.pid);
    int warmup = requests;
    for (int i = 0; i < 10; i++) round();
    long after = ResidentKiB(server.pid);
    std::printf("hostile requests: RSS %ld KiB after %d warm-up requests, %ld KiB after %d more\n", before, warmup,
                after, requests - warmup);
    RecordProperty("rss_before_kib", int(before));
    RecordProperty("rss_after_kib", int(after));
    ASSERT_GT(before, 0);
    // Keeping one connection's 8 KiB buffer would already add 23 MiB here
    EXPECT_LT(after - before, 4096) << "RSS grew from " << before << " KiB to " << after << " KiB";
#endif
    // Still answering, and what was stored before is still there
    EXPECT_EQ(Board(ExchangeBest(server.port, 2, 400)), "P1|500|P2|400");

    // Half a request is not held for ever: the server closes it once idle
    int fd = Connect(server.port);
    ASSERT_GE(fd, 0);
    timeval wait{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ASSERT_EQ(send(fd, "GET /zuscoreme.php?gameid=15&in", 31, MSG_NOSIGNAL), 31);
    auto start = std::chrono::steady_clock::now();
    char byte;
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "not closed within 30 s";
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("half a request closed by the server after %.1f s\n", waited);
    close(fd);
    EXPECT_EQ(server.Stop(), 0);
}

} // namespace

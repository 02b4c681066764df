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
    for (int tries = 0; tries < 20 && again.status != 200; tries++) {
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

} // namespace

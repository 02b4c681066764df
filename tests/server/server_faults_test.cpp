// The score server binary when things go wrong around it: killed under load,
// its disk full, and requests built to hurt it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>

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

} // namespace

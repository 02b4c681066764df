// Slow and greedy clients against the real server: many loopback addresses
// holding connections open with a header line every two seconds, or one
// address opening a thousand, while a player elsewhere exchanges every 100 ms.
#include <poll.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/server/raw_client.h"
#include "tests/server/server_client.h"
#include "tests/server/server_process.h"

using namespace testsupport;

namespace {

// Connections that never finish their request: each sends a request line,
// then a header line every two seconds, well inside the server's idle
// time-out; one the server closes is opened again at the next beat
class SlowCrowd {
    static constexpr const char* kRequestLine = "GET /zuscoreme.php?gameid=15 HTTP/1.0\r\n";

public:
    SlowCrowd(int port, int addresses, int perAddress) : port_(port)
    {
        for (int a = 0; a < addresses; a++)
            for (int i = 0; i < perAddress; i++) slots_.push_back({"127.0.0." + std::to_string(2 + a), -1});
        thread_ = std::thread([this] { Run(); });
    }
    ~SlowCrowd()
    {
        stop_ = true;
        thread_.join();
        for (Slot& s : slots_)
            if (s.fd >= 0) close(s.fd);
    }
    int Held() const { return held_; }
    long ClosedByServer() const { return closed_; }
    bool Filled() const { return filled_; }

private:
    struct Slot {
        std::string from;
        int fd;
    };
    void Run()
    {
        auto beat = std::chrono::steady_clock::now();
        while (!stop_) {
            if (std::chrono::steady_clock::now() >= beat) {
                Beat();
                beat += std::chrono::seconds(2);
            }
            ReapClosed();
        }
    }
    // Opens what is missing and sends every open connection one more line
    void Beat()
    {
        int held = 0;
        for (Slot& s : slots_) {
            if (s.fd < 0) {
                s.fd = Connect(port_, s.from.c_str());
                if (s.fd >= 0 && send(s.fd, kRequestLine, std::strlen(kRequestLine), MSG_NOSIGNAL) <= 0) Drop(s);
            } else if (send(s.fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL) != 11) {
                Drop(s);
            }
            held += s.fd >= 0;
        }
        held_ = held;
        filled_ = true;
    }
    // Connections the server closed: readable, with nothing to read
    void ReapClosed()
    {
        std::vector<pollfd> fds;
        for (Slot& s : slots_) fds.push_back({s.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 100) <= 0) return;
        for (std::size_t i = 0; i < fds.size(); i++) {
            char byte;
            if (fds[i].revents && recv(slots_[i].fd, &byte, 1, MSG_DONTWAIT) <= 0) Drop(slots_[i]);
        }
    }
    void Drop(Slot& s)
    {
        close(s.fd);
        s.fd = -1;
        closed_++;
    }

    int port_;
    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false}, filled_{false};
    std::atomic<int> held_{0};
    std::atomic<long> closed_{0};
    std::thread thread_;
};

struct PlayerStats {
    int sent = 0, answered = 0;
    double p99Millis = 0, worstMillis = 0;
};

// A player from 127.0.0.1 exchanging every 100 ms for a while, as the game
// does: each exchange bounded by the game's own 3 s waits
PlayerStats PlayEvery100Ms(int port, std::chrono::seconds window)
{
    PlayerStats stats;
    std::vector<double> millis;
    auto end = std::chrono::steady_clock::now() + window;
    for (auto next = std::chrono::steady_clock::now(); next < end; next += std::chrono::milliseconds(100)) {
        std::this_thread::sleep_until(next);
        auto start = std::chrono::steady_clock::now();
        Reply r = ExchangeBest(port, 1, 100 + stats.sent);
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        stats.sent++;
        stats.answered += r.status == 200 && Board(r).rfind("P1|", 0) == 0;
    }
    std::sort(millis.begin(), millis.end());
    stats.p99Millis = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
    stats.worstMillis = millis.back();
    return stats;
}

void AllowOpenFiles(rlim_t wanted)
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min(std::max(files.rlim_cur, wanted), files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
}

TEST(ServerCrowd, SeventyAddressesHoldingSixteenSlowConnectionsEachShutOutNobody)
{
    AllowOpenFiles(2048);
    ServerProcess server;
    // The rate limit off for the player's ten exchanges a second; the cap per address stays
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    SlowCrowd crowd(server.port, 70, 16);
    ASSERT_TRUE(WaitFor([&] { return crowd.Filled(); }, 60));
    int held = crowd.Held();
    // Long enough for every slow connection to reach its deadline at least once
    PlayerStats player = PlayEvery100Ms(server.port, std::chrono::seconds(12));
    std::printf("70 x 16 slow connections (%d held at first, %ld closed by the server): %d of %d exchanges answered,"
                " p99 %.0f ms, worst %.0f ms\n", held, crowd.ClosedByServer(), player.answered, player.sent,
                player.p99Millis, player.worstMillis);
    RecordProperty("p99_ms", int(player.p99Millis));
    EXPECT_EQ(held, 70 * 16);
    EXPECT_EQ(player.answered, player.sent);
    // Their header lines kept them from ever being idle: only the request deadline can have closed them
    EXPECT_GT(crowd.ClosedByServer(), 0);
    EXPECT_NE(server.Log().find(" 127.0.0.71 - closed: no whole request within 5 s\n"), std::string::npos);
}

TEST(ServerCrowd, OneAddressOpeningAThousandConnectionsShutsOutNobody)
{
    AllowOpenFiles(2048);
    ServerProcess server;
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    SlowCrowd crowd(server.port, 1, 1010);
    ASSERT_TRUE(WaitFor([&] { return crowd.Filled(); }, 60));
    PlayerStats player = PlayEvery100Ms(server.port, std::chrono::seconds(8));
    std::printf("1010 connections from one address (%ld closed by the server): %d of %d exchanges answered,"
                " p99 %.0f ms, worst %.0f ms\n", crowd.ClosedByServer(), player.answered, player.sent,
                player.p99Millis, player.worstMillis);
    RecordProperty("p99_ms", int(player.p99Millis));
    EXPECT_EQ(player.answered, player.sent);
    // All but 16 were turned away at once, and that is in the log once
    EXPECT_GE(crowd.ClosedByServer(), 1010 - 16);
    std::string log = server.Log();
    EXPECT_NE(log.find(" 127.0.0.2 - refused: 16 connections open already\n"), std::string::npos) << log;
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_NE(server.Log().find(" 127.0.0.2 refused "), std::string::npos);
}

} // namespace

// The score exchange against servers that misbehave: whatever the server
// does, the exchange ends within the game's bound, holds little memory while
// it runs, and leaves an empty board.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "scores/exchange.h"
#include "scores/http.h"
#include "tests/scores/hostile_server.h"

using namespace scores;
using namespace testsupport;

namespace {

// A line of /proc/self/status in kB, or -1
long StatusKb(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Resets the peak resident size to the present one, so VmHWM afterwards is
// the peak of what ran in between; false where the kernel does not allow it
bool ResetPeakRss()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

TEST(HostileServer, EveryMisbehaviourEndsInTimeWithLittleMemoryAndAnEmptyBoard)
{
    const THttpLimits limits;
    // The game's whole bound, with what a busy machine adds to waking up
    const double boundSeconds = limits.totalMillis / 1000.0 + 3.0;
    const long memoryBoundKb = 8 * 1024;
    // The waits vary with the machine's load; the worst of two is reported
    const int rounds = 2;
    std::map<std::string, double> worstWait;
    std::map<std::string, long> worstGrowthKb;
    bool peakKnown = true;
    for (Hostility hostility : AllHostilities()) {
        const std::string name = HostilityName(hostility);
        SCOPED_TRACE(name);
        for (int round = 0; round < rounds; ++round) {
            HostileServer server(hostility);
            ASSERT_TRUE(server.Listening());
            const long before = StatusKb("VmRSS");
            peakKnown = ResetPeakRss() && peakKnown;
            auto start = std::chrono::steady_clock::now();
            std::u16string board = ExchangeScoresWith(u"127.0.0.1", server.port, u"Player|123456|1520|");
            double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const long peak = peakKnown ? StatusKb("VmHWM") : StatusKb("VmRSS");
            EXPECT_EQ(board, u"");
            EXPECT_EQ(server.Connections(), 1);
            EXPECT_LT(waited, boundSeconds);
            EXPECT_LT(peak - before, memoryBoundKb);
            worstWait[name] = std::max(worstWait[name], waited);
            worstGrowthKb[name] = std::max(worstGrowthKb[name], peak - before);
            if (hostility == Hostility::AnswersForever || hostility == Hostility::HugeLine) {
                server.Stop();
                EXPECT_GT(server.BytesSent(), (long long)limits.maxReplyBytes);
            }
        }
    }
    std::printf("%-15s %10s %12s\n", "server", "worst wait", peakKnown ? "peak growth" : "rss growth");
    for (const auto& [name, wait] : worstWait)
        std::printf("%-15s %9.3fs %9ld kB\n", name.c_str(), wait, worstGrowthKb[name]);
}

} // namespace

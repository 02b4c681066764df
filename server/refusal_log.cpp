/*
 * Tracks which addresses have been refused and writes their log lines to stderr. First opens a
 * one-minute window for an address and asks for a full line. Later refusals in that minute only
 * raise its count. The next refusal after the minute writes the count line and opens a new window.
 * Sweep closes ended windows, or all of them. One mutex guards both the table and the shared
 * counter for addresses past the limit.
 */
#include "server/refusal_log.h"

#include <cstdio>
#include <ctime>

namespace server {

namespace {
constexpr auto kWindow = std::chrono::minutes(1);
// Addresses with a minute open at once; more than this are counted together
constexpr std::size_t kMaxAddresses = 100000;
} // namespace

std::string LogTime()
{
    char when[32];
    std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return when;
}

bool RefusalLog::First(const AddressKey& key, const std::string& addressText)
{
    std::lock_guard<std::mutex> hold(lock_);
    Clock::time_point now = Clock::now();
    auto it = windows_.find(key);
    // A refusal at 30 s into a window only counts; one at 61 s closes the window and opens a new
    // one, so it gets its own line.
    if (it != windows_.end() && now - it->second.start < kWindow) {
        it->second.more++;
        return false;
    }
    if (it != windows_.end()) {
        Close(it->second);
        windows_.erase(it);
    } else if (windows_.size() >= kMaxAddresses) {
        untracked_++;
        return false;
    }
    windows_.emplace(key, Window{now, addressText, LogTime(), 0});
    return true;
}

void RefusalLog::Close(const Window& w)
{
    if (w.more > 0)
        std::fprintf(stderr, "%s %s refused %ld more times in the minute since %s\n", LogTime().c_str(),
                     w.address.c_str(), w.more, w.started.c_str());
}

void RefusalLog::Sweep(bool all)
{
    std::lock_guard<std::mutex> hold(lock_);
    Clock::time_point now = Clock::now();
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (!all && now - it->second.start < kWindow) {
            ++it;
            continue;
        }
        Close(it->second);
        it = windows_.erase(it);
    }
    // The shared count is written once the table has room again, or at stop, so it is not repeated
    // every sweep while the table is still full.
    if (untracked_ > 0 && (all || windows_.size() < kMaxAddresses)) {
        std::fprintf(stderr, "%s refused %ld more times, from addresses too many to count one by one\n",
                     LogTime().c_str(), untracked_);
        untracked_ = 0;
    }
}

} // namespace server

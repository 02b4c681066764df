// The server's log lines on stderr. A refused request is logged in full the
// first time its address is refused in a minute; the rest of that minute's
// refusals are counted into one line when it ends, so a flood cannot drown
// the log (or the disk under it).
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/client_address.h"

namespace server {

// "2025-05-20T12:00:00Z": the start of every line about a request
std::string LogTime();

class RefusalLog {
public:
    // True when this refusal should get its own line; otherwise it is counted
    bool First(const AddressKey& key, const std::string& addressText);
    // Writes the count line of every minute that has ended (of every one
    // still open with `all`, as the server stops)
    void Sweep(bool all);

private:
    using Clock = std::chrono::steady_clock;
    struct Window {
        Clock::time_point start;
        std::string address;
        std::string started;   // LogTime() of the first refusal
        long more = 0;
    };
    void Close(const Window& w);

    std::mutex lock_;
    std::unordered_map<AddressKey, Window, AddressKeyHash> windows_;
    long untracked_ = 0;   // refusals past the table's size, counted together
};

} // namespace server

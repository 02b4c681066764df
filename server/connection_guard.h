// What keeps slow and greedy clients from starving everyone else: a cap on
// the connections one address holds open, and a deadline for sending a whole
// request counted from the connection's accept, which trickling a header
// line every few seconds does not push back (the HTTP library's own
// time-out only counts idle time).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "server/client_address.h"
#include "server/refusal_log.h"

struct MHD_Connection;

namespace server {

struct GuardOptions {
    int perAddress = 16;   // open connections per address; 0 for no cap
    std::chrono::milliseconds requestDeadline{5000};
    // Proxies carry many players' connections and are not capped
    std::vector<AddressRange> trusted;
};

class ConnectionGuard {
public:
    ConnectionGuard(const GuardOptions& options, RefusalLog& refusals);
    // The HTTP library's notices of a connection's start and end
    void Opened(MHD_Connection* connection, void** socketContext);
    void Closed(void** socketContext);
    // A request line was read (the library answers one it cannot read itself)
    void RequestLineRead(MHD_Connection* connection);
    // The whole request is in: no deadline applies any more
    void RequestRead(MHD_Connection* connection);
    // True when the guard ended this connection (it has been logged already)
    bool Ended(MHD_Connection* connection);
    // Ends every connection past its deadline; called a few times a second
    void Sweep();

private:
    struct Tracked {
        int fd = -1;
        ClientAddress peer;
        AddressKey key;
        bool counted = false;
        bool requestLine = false;
        std::chrono::steady_clock::time_point accepted;
        bool waiting = false;
        std::list<Tracked*>::iterator place;   // in waiting_, while waiting
        std::atomic<bool> ended{false};
    };
    void StopWaiting(Tracked& t);
    static Tracked* Of(MHD_Connection* connection);
    void Refuse(Tracked& t, const char* why);

    GuardOptions options_;
    RefusalLog& refusals_;
    std::mutex lock_;
    std::unordered_map<AddressKey, int, AddressKeyHash> open_;
    // Connections still sending their request, oldest first
    std::list<Tracked*> waiting_;
};

} // namespace server

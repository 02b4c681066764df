// How often one address may ask: a bucket of requests per address that
// refills over a minute.
#pragma once
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "server/client_address.h"

namespace server {

class RateLimit {
public:
    // perMinute 0 lets everything through
    explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
    // True when the address may make one more request now; otherwise false
    // with the whole seconds until it may
    bool Allow(const AddressKey& address, int& retryAfterSeconds);

private:
    using Clock = std::chrono::steady_clock;
    struct Bucket {
        double tokens = 0;
        Clock::time_point last;
    };
    void ForgetIdle(Clock::time_point now);

    int perMinute_;
    std::mutex lock_;
    std::unordered_map<AddressKey, Bucket, AddressKeyHash> buckets_;
};

} // namespace server

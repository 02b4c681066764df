// The score server's HTTP side: one request per connection, answered and
// closed, on one or more listening addresses.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/client_address.h"
#include "server/connection_guard.h"
#include "server/rate_limit.h"
#include "server/refusal_log.h"
#include "server/run_verifier.h"
#include "server/score_store.h"

struct MHD_Daemon;

namespace server {

struct ServerOptions {
    std::vector<std::string> listen;   // IPv4 or IPv6 addresses, "::" for both; none means 127.0.0.1
    int port = 8080;                   // 0 picks a free one, the same for every address
    int rateLimit = 60;                // exchanges per address per minute, 0 for none
    int boardRateLimit = 120;          // page and JSON requests per address per minute, 0 for none
    int connectionsPerAddress = 16;    // 0 for no cap
    int maxConnections = 4000;         // in all, lowered to what the open file limit allows
    std::vector<AddressRange> trustedProxies;
    std::int64_t maxBest = kDefaultMaxBest;
    int threads = 2;                   // per listening address
    int uploadRateLimit = 6;           // run uploads per address per minute, 0 for none
};

// The scrambled reply for a board. Scrambling costs far more than the rest
// of an exchange, and the board changes far less often than it is asked for.
class BoardReply {
public:
    std::string For(const BoardPtr& board);

private:
    std::mutex lock_;
    BoardPtr board_;
    std::string scrambled_;
};

class ScoreServer {
public:
    // Uploads are refused (503) without a verifier
    ScoreServer(const ServerOptions& options, ScoreStore& store, RunVerifier* verifier = nullptr);
    ~ScoreServer();
    // Starts listening on every address; false with a reason
    bool Start(std::string& error);
    int Port() const { return port_; }   // the bound port, useful with --port 0
    // "127.0.0.1:8080" or "127.0.0.1:8080 and [::1]:8080"
    std::string Listening() const;
    int MaxConnections() const { return maxConnections_; }
    void Stop();

    // For the HTTP library's callbacks
    const ServerOptions options;
    ScoreStore& store;
    RateLimit exchanges;
    RateLimit boards;
    RateLimit uploads;
    RunVerifier* verifier;
    BoardReply reply;
    RefusalLog refusals;
    ConnectionGuard guard;

private:
    bool Listen(const std::string& address, int connectionLimit, std::string& error);
    void Housekeeping();

    std::vector<MHD_Daemon*> daemons_;
    std::vector<std::string> listening_;
    int port_ = 0;
    int maxConnections_ = 0;
    std::thread housekeeper_;
    std::mutex housekeeperLock_;
    std::condition_variable housekeeperWake_;
    bool stopping_ = false;
};

} // namespace server

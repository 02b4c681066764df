#include "server/score_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/runtime/ustring.h"
#include "server/board_page.h"
#include "server/exchange_cipher.h"
#include "server/routes.h"

namespace server {

namespace {

// The game's request is under 200 bytes; a connection's whole buffer is this
constexpr std::size_t kRequestMemory = 8 * 1024;
// Idle time while the reply goes out; the request itself has a deadline from the accept
constexpr unsigned kIdleSeconds = 10;
constexpr auto kRequestDeadline = std::chrono::seconds(5);
// Files the server needs besides its connections: listening sockets, the
// library's polling and wake-up descriptors, the database's files
constexpr int kSpareFiles = 128;
// Browsers may keep the page and the JSON this long; the exchange never
constexpr const char* kBoardCaching = "public, max-age=5";
constexpr auto kHousekeepingPass = std::chrono::milliseconds(200);

// What one request did, for its line in the log
struct RequestLog {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::string path;
    int status = 0;
    std::string detail;
    bool clientKnown = false;
    ClientAddress client;
    // An upload's body as it comes in, before it is answered
    bool collecting = false;
    bool tooLarge = false;
    std::string body;
};

// What goes back to the client
struct Reply {
    int status = MHD_HTTP_OK;
    std::string body;
    const char* type = "text/plain";
    std::string detail;   // for the log
    std::vector<std::pair<const char*, std::string>> headers;
};

Reply Refusal(int status, std::string detail)
{
    Reply r;
    r.status = status;
    r.detail = std::move(detail);
    r.headers.emplace_back(MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    return r;
}

// The path as the log shows it: printable bytes only, cut at the query
std::string LoggedPath(const char* uri)
{
    std::string out;
    for (const char* c = uri; c && *c && *c != '?' && out.size() < 80; c++) {
        unsigned char b = static_cast<unsigned char>(*c);
        out.push_back(b > 32 && b < 127 ? char(b) : '?');
    }
    return out;
}

ClientAddress PeerOf(MHD_Connection* connection)
{
    ClientAddress peer;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info) AddressFromSocket(info->client_addr, peer);
    return peer;
}

MHD_Result AddForwardedFor(void* joined, MHD_ValueKind, const char* key, const char* value)
{
    std::string& list = *static_cast<std::string*>(joined);
    if (key && value && strcasecmp(key, "X-Forwarded-For") == 0) list += (list.empty() ? "" : ",") + std::string(value);
    return MHD_YES;
}

// The player behind the connection, through trusted proxies
ClientAddress ClientOf(const ScoreServer& server, MHD_Connection* connection)
{
    ClientAddress peer = PeerOf(connection);
    if (!InAnyRange(server.options.trustedProxies, peer)) return peer;
    std::string forwardedFor;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, AddForwardedFor, &forwardedFor);
    return ForwardedClient(peer, forwardedFor, server.options.trustedProxies);
}

void* StartLog(void* cls, const char* uri, MHD_Connection* connection)
{
    static_cast<ScoreServer*>(cls)->guard.RequestLineRead(connection);
    RequestLog* log = new RequestLog;
    log->path = LoggedPath(uri);
    return log;
}

// One line per answered request; refusals (statuses 4xx, and requests the
// library refused or that ended unanswered) once per address a minute
void WriteLog(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode end)
{
    ScoreServer& server = *static_cast<ScoreServer*>(cls);
    std::unique_ptr<RequestLog> log(static_cast<RequestLog*>(*context));
    *context = nullptr;
    if (!log) return;
    // The guard logged the connections it ended itself
    if (log->status == 0 && server.guard.Ended(connection)) return;
    if (!log->clientKnown) log->client = PeerOf(connection);
    std::string from = log->client.Text();
    bool refused = log->status == 0 || (log->status >= 400 && log->status < 500);
    if (refused && !server.refusals.First(KeyOf(log->client), from)) return;
    double millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - log->start).count();
    const char* ended = end == MHD_REQUEST_TERMINATED_COMPLETED_OK ? "" : " (connection ended early)";
    std::fprintf(stderr, "%s %s %s %d %s %.2f ms%s\n", LogTime().c_str(), from.c_str(), log->path.c_str(), log->status,
                 log->detail.c_str(), millis, ended);
}

void OnConnection(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code)
{
    ConnectionGuard& guard = static_cast<ScoreServer*>(cls)->guard;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) guard.Opened(connection, socketContext);
    else guard.Closed(socketContext);
}

MHD_Result Send(MHD_Connection* connection, RequestLog* log, const Reply& reply)
{
    log->status = reply.status;
    log->detail = reply.detail;
    MHD_Response* response = MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type);
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name, value.c_str());
    // An HTTP/1.0 reply and one exchange per connection, as the game expects
    MHD_set_response_options(response, MHD_ResponseFlags(MHD_RF_HTTP_1_0_SERVER | MHD_RF_HTTP_1_0_COMPATIBLE_STRICT), MHD_RO_END);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    MHD_Result queued = MHD_queue_response(connection, unsigned(reply.status), response);
    MHD_destroy_response(response);
    return queued;
}

// On a verified board the exchange only reads: a best or a name comes in
// through a verified upload alone
Reply Exchange(ScoreServer& server, MHD_Connection* connection)
{
    const char* gameId = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "gameid");
    const char* info = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "info");
    PlayerEntry entry;
    std::string refused = ReadPlayerEntry(gameId, info, server.options.maxBest, entry);
    if (!refused.empty()) return Refusal(MHD_HTTP_BAD_REQUEST, "refused: " + refused);
    BoardPtr board;
    std::string who = "player " + std::to_string(entry.playerId) + " best " + std::to_string(entry.best), error;
    bool verified = server.store.VerifiedOnly();
    if (verified) who += " (read only: verified board)";
    if (!(verified ? server.store.Top(board, error) : server.store.Record(entry, board, error)))
        return Refusal(MHD_HTTP_SERVICE_UNAVAILABLE, who + ": database failed: " + error);
    Reply r;
    r.body = server.reply.For(board) + "\r\n";
    r.detail = who;
    r.headers.emplace_back(MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    return r;
}

Reply Board(ScoreServer& server, bool json)
{
    BoardPtr board;
    std::string error;
    if (!server.store.Top(board, error)) return Refusal(MHD_HTTP_SERVICE_UNAVAILABLE, "database failed: " + error);
    Reply r;
    r.detail = "board";
    r.headers.emplace_back(MHD_HTTP_HEADER_CACHE_CONTROL, kBoardCaching);
    if (json) {
        r.body = BoardJson(*board);
        r.type = "application/json";
        return r;
    }
    r.body = BoardPage(*board);
    r.type = "text/html; charset=utf-8";
    // Names are escaped already; this keeps a page that slipped up from
    // running anything, and from being framed by another site
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
    return r;
}

// A signed run: checked, replayed, then kept if its key owns the number
Reply Upload(ScoreServer& server, RequestLog& log)
{
    if (!server.verifier) return Refusal(MHD_HTTP_SERVICE_UNAVAILABLE, "refused: this server verifies no runs");
    if (log.tooLarge) return Refusal(MHD_HTTP_CONTENT_TOO_LARGE, "refused: upload too large");
    VerifiedEntry entry;
    Refused refused = server.verifier->Check(log.body, entry);
    if (refused.status) {
        Reply r = Refusal(refused.status, "refused: " + refused.reason);
        r.body = refused.reason + "\n";
        return r;
    }
    std::string who = "player " + std::to_string(entry.entry.playerId) + " verified best " +
                      std::to_string(entry.entry.best), error;
    BoardPtr board;
    switch (server.store.RecordVerified(entry, board, error)) {
    case Verified::Done: break;
    case Verified::NotOwner: return Refusal(MHD_HTTP_FORBIDDEN, "refused: " + who + ": another key owns the number");
    case Verified::Stale: return Refusal(MHD_HTTP_CONFLICT, "refused: " + who + ": not newer than the last upload");
    case Verified::Failed: return Refusal(MHD_HTTP_SERVICE_UNAVAILABLE, who + ": database failed: " + error);
    }
    Reply r;
    r.body = "verified " + std::to_string(entry.entry.best) + "\n";
    r.detail = who;
    r.headers.emplace_back(MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    return r;
}

// /runs/RANK: the run file of a top-ten row's verified best
Reply RunDownload(ScoreServer& server, const char* url)
{
    const char* rank = url + 6;
    if (std::strlen(rank) != 1 + (rank[0] == '1' && rank[1] == '0') || rank[0] < '1' || rank[0] > '9' ||
        (rank[1] && rank[1] != '0'))
        return Refusal(MHD_HTTP_NOT_FOUND, "refused: no such rank");
    std::string run, error;
    if (!server.store.RunAt(std::atoi(rank), run, error))
        return Refusal(MHD_HTTP_SERVICE_UNAVAILABLE, "database failed: " + error);
    if (run.empty()) return Refusal(MHD_HTTP_NOT_FOUND, std::string("refused: no verified run at rank ") + rank);
    Reply r;
    r.body = std::move(run);
    r.type = "application/octet-stream";
    r.detail = std::string("run of rank ") + rank;
    r.headers.emplace_back("Content-Disposition", std::string("attachment; filename=\"rank-") + rank + ".vbrun\"");
    r.headers.emplace_back(MHD_HTTP_HEADER_CACHE_CONTROL, kBoardCaching);
    return r;
}

RateLimit& BudgetOf(ScoreServer& server, Budget budget)
{
    switch (budget) {
    case Budget::Exchange: return server.exchanges;
    case Budget::Upload: return server.uploads;
    case Budget::Board: break;
    }
    return server.boards;
}

// What may be answered before a body comes: a refusal, or nothing (empty
// detail and status 0) when the request goes on
Reply Admit(ScoreServer& server, const RouteInfo& route, const char* method, RequestLog& log)
{
    if (route.route == Route::NotFound) return Refusal(MHD_HTTP_NOT_FOUND, "refused: no such path");
    if (!Allows(route, method)) {
        Reply r = Refusal(MHD_HTTP_METHOD_NOT_ALLOWED, "refused: method not allowed");
        r.headers.emplace_back(MHD_HTTP_HEADER_ALLOW, route.allow);
        return r;
    }
    int wait = 0;
    if (!BudgetOf(server, route.budget).Allow(KeyOf(log.client), wait)) {
        Reply r = Refusal(MHD_HTTP_TOO_MANY_REQUESTS, "refused: rate limit");
        r.headers.emplace_back(MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(wait));
        return r;
    }
    Reply go;
    go.status = 0;
    return go;
}

Reply Answer(ScoreServer& server, MHD_Connection* connection, const char* url, const char* method, RequestLog& log)
{
    const RouteInfo& route = RouteOf(url);
    Reply admitted = Admit(server, route, method, log);
    if (admitted.status != 0) return admitted;
    switch (route.route) {
    case Route::Exchange: return Exchange(server, connection);
    case Route::Page: return Board(server, false);
    case Route::Json: return Board(server, true);
    case Route::RunDownload: return RunDownload(server, url);
    case Route::Upload: return Upload(server, log);
    case Route::NotFound: break;
    }
    return Refusal(MHD_HTTP_NOT_FOUND, "refused: no such path");
}

// Takes an upload's body as it comes, past its bound only counting it;
// the last call, with no data, answers
MHD_Result CollectBody(ScoreServer& server, MHD_Connection* connection, RequestLog& log, const char* data,
                       size_t& size)
{
    if (size != 0) {
        if (log.body.size() + size > kMaxUploadBodyBytes) log.tooLarge = true, log.body.clear();
        else if (!log.tooLarge) log.body.append(data, size);
        size = 0;
        return MHD_YES;
    }
    log.collecting = false;
    server.guard.RequestRead(connection);
    return Send(connection, &log, Upload(server, log));
}

MHD_Result HandleRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                         const char*, const char* uploadData, size_t* uploadSize, void** context)
{
    ScoreServer& server = *static_cast<ScoreServer*>(cls);
    RequestLog* log = static_cast<RequestLog*>(*context);
    if (log && log->collecting) return CollectBody(server, connection, *log, uploadData, *uploadSize);
    // A body has no use here; the reply was queued at the first call
    if (*uploadSize != 0 || !log || log->status != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    log->client = ClientOf(server, connection);
    log->clientKnown = true;
    // An upload is answered once its whole body is in
    if (RouteOf(url).route == Route::Upload) {
        Reply admitted = Admit(server, RouteOf(url), method, *log);
        if (admitted.status != 0) return Send(connection, log, admitted);
        log->collecting = true;
        return MHD_YES;
    }
    server.guard.RequestRead(connection);
    return Send(connection, log, Answer(server, connection, url, method, *log));
}

// "[::1]" for IPv6, so the port after it reads clearly
std::string Bracketed(const std::string& address)
{
    return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

// A listening socket of our own, so a failure can say why
int OpenListener(const std::string& address, int port, std::string& error)
{
    sockaddr_storage at{};
    socklen_t size = 0;
    ClientAddress parsed;
    in_addr v4;
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        auto* in = reinterpret_cast<sockaddr_in*>(&at);
        in->sin_family = AF_INET;
        in->sin_addr = v4;
        in->sin_port = htons(std::uint16_t(port));
        size = sizeof *in;
    } else if (ParseAddress(address, parsed)) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&at);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, parsed.bytes.data(), 16);
        in6->sin6_port = htons(std::uint16_t(port));
        size = sizeof *in6;
    } else {
        error = "not an IPv4 or IPv6 address to listen on: " + address;
        return -1;
    }
    int fd = socket(at.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // "::" takes IPv4 clients as well; any other IPv6 address only its own kind
    int v6only = address == "::" ? 0 : 1;
    bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              (at.ss_family != AF_INET6 || setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only) == 0) &&
              bind(fd, reinterpret_cast<sockaddr*>(&at), size) == 0 && listen(fd, 1024) == 0;
    if (!ok) {
        error = "cannot listen on " + Bracketed(address) + ":" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

int BoundPort(int fd)
{
    sockaddr_storage at{};
    socklen_t size = sizeof at;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) return 0;
    if (at.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&at)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6*>(&at)->sin6_port);
}

// Each connection is an open file: raises the soft limit as far as the hard
// one allows and gives the connections that fit
int FitOpenFileLimit(int wanted)
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    rlim_t need = rlim_t(wanted) + kSpareFiles;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < need) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? need : std::min(need, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur == RLIM_INFINITY) return wanted;
    return std::max(16, std::min(wanted, int(files.rlim_cur) - kSpareFiles));
}

} // namespace

std::string BoardReply::For(const BoardPtr& board)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!board_ || (board != board_ && *board != *board_)) {
        scrambled_ = engine::ToBytes(TheExchangeCipher().Scramble(BoardText(*board)));
        board_ = board;
    }
    return scrambled_;
}

ScoreServer::ScoreServer(const ServerOptions& serverOptions, ScoreStore& scoreStore, RunVerifier* runVerifier)
    : options(serverOptions),
      store(scoreStore),
      exchanges(serverOptions.rateLimit),
      boards(serverOptions.boardRateLimit),
      uploads(serverOptions.uploadRateLimit),
      verifier(runVerifier),
      guard({serverOptions.connectionsPerAddress, kRequestDeadline, serverOptions.trustedProxies}, refusals)
{
}

ScoreServer::~ScoreServer() { Stop(); }

bool ScoreServer::Start(std::string& error)
{
    std::vector<std::string> addresses = options.listen;
    if (addresses.empty()) addresses.push_back("127.0.0.1");
    maxConnections_ = FitOpenFileLimit(options.maxConnections);
    port_ = options.port;
    for (const std::string& address : addresses) {
        if (!Listen(address, std::max(1, maxConnections_ / int(addresses.size())), error)) {
            Stop();
            return false;
        }
    }
    stopping_ = false;
    housekeeper_ = std::thread([this] { Housekeeping(); });
    return true;
}

bool ScoreServer::Listen(const std::string& address, int connectionLimit, std::string& error)
{
    int fd = OpenListener(address, port_, error);
    if (fd < 0) return false;
    // With port 0 the first address picks the port and the others follow it
    if (port_ == 0) port_ = BoundPort(fd);
    // Turbo: no checks for the platform quirks Linux does not have
    unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO;
    MHD_Daemon* daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, HandleRequest, this,
                                          MHD_OPTION_LISTEN_SOCKET, fd,
                                          MHD_OPTION_THREAD_POOL_SIZE, unsigned(options.threads),
                                          MHD_OPTION_CONNECTION_MEMORY_LIMIT, kRequestMemory,
                                          MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
                                          MHD_OPTION_CONNECTION_LIMIT, unsigned(connectionLimit),
                                          MHD_OPTION_NOTIFY_CONNECTION, OnConnection, this,
                                          MHD_OPTION_URI_LOG_CALLBACK, StartLog, this,
                                          MHD_OPTION_NOTIFY_COMPLETED, WriteLog, this,
                                          MHD_OPTION_END);
    if (!daemon) {
        close(fd);
        error = "cannot serve on " + Bracketed(address) + ":" + std::to_string(port_);
        return false;
    }
    daemons_.push_back(daemon);
    listening_.push_back(Bracketed(address) + ":" + std::to_string(port_));
    return true;
}

std::string ScoreServer::Listening() const
{
    std::string text;
    for (const std::string& l : listening_) text += (text.empty() ? "" : " and ") + l;
    return text;
}

void ScoreServer::Housekeeping()
{
    int passes = 0;
    std::unique_lock<std::mutex> wait(housekeeperLock_);
    while (!housekeeperWake_.wait_for(wait, kHousekeepingPass, [this] { return stopping_; })) {
        guard.Sweep();
        if (++passes % 5 == 0) refusals.Sweep(false);
    }
}

void ScoreServer::Stop()
{
    for (MHD_Daemon* d : daemons_) MHD_stop_daemon(d);
    daemons_.clear();
    listening_.clear();
    if (housekeeper_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(housekeeperLock_);
            stopping_ = true;
        }
        housekeeperWake_.notify_all();
        housekeeper_.join();
        refusals.Sweep(true);
    }
}

} // namespace server

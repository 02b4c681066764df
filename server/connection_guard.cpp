#include "server/connection_guard.h"

#include <microhttpd.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>

namespace server {

ConnectionGuard::ConnectionGuard(const GuardOptions& options, RefusalLog& refusals)
    : options_(options), refusals_(refusals)
{
}

ConnectionGuard::Tracked* ConnectionGuard::Of(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Tracked*>(info->socket_context) : nullptr;
}

void ConnectionGuard::Opened(MHD_Connection* connection, void** socketContext)
{
    Tracked* t = new Tracked;
    *socketContext = t;
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* from = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    t->fd = fd ? fd->connect_fd : -1;
    if (from) AddressFromSocket(from->client_addr, t->peer);
    t->key = KeyOf(t->peer);
    bool over = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (options_.perAddress > 0 && !InAnyRange(options_.trusted, t->peer)) {
            t->counted = true;
            over = ++open_[t->key] > options_.perAddress;
        }
        // Taken under the lock, so the list stays in the order of the times
        t->accepted = std::chrono::steady_clock::now();
        if (!over) t->place = waiting_.insert(waiting_.end(), t);
        t->waiting = !over;
    }
    // The library has not closed the socket yet: it closes it after telling us
    if (over) Refuse(*t, ("refused: " + std::to_string(options_.perAddress) + " connections open already").c_str());
}

void ConnectionGuard::Closed(void** socketContext)
{
    Tracked* t = static_cast<Tracked*>(*socketContext);
    if (!t) return;
    // A request with a line the server read has its own log line
    if (!t->requestLine && !t->ended) {
        std::string from = t->peer.Text();
        if (refusals_.First(t->key, from))
            std::fprintf(stderr, "%s %s - closed: no request the server could read\n", LogTime().c_str(), from.c_str());
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        StopWaiting(*t);
        if (t->counted) {
            auto it = open_.find(t->key);
            if (it != open_.end() && --it->second <= 0) open_.erase(it);
        }
    }
    delete t;
    *socketContext = nullptr;
}

void ConnectionGuard::RequestLineRead(MHD_Connection* connection)
{
    if (Tracked* t = Of(connection)) t->requestLine = true;
}

void ConnectionGuard::RequestRead(MHD_Connection* connection)
{
    Tracked* t = Of(connection);
    if (!t) return;
    std::lock_guard<std::mutex> hold(lock_);
    StopWaiting(*t);
}

void ConnectionGuard::StopWaiting(Tracked& t)
{
    if (t.waiting) waiting_.erase(t.place);
    t.waiting = false;
}

bool ConnectionGuard::Ended(MHD_Connection* connection)
{
    Tracked* t = Of(connection);
    return t && t->ended;
}

void ConnectionGuard::Sweep()
{
    auto now = std::chrono::steady_clock::now();
    std::vector<Tracked*> late;
    char why[64];
    std::snprintf(why, sizeof why, "closed: no whole request within %g s", double(options_.requestDeadline.count()) / 1000);
    std::lock_guard<std::mutex> hold(lock_);
    while (!waiting_.empty() && now - waiting_.front()->accepted >= options_.requestDeadline) {
        late.push_back(waiting_.front());
        StopWaiting(*waiting_.front());
    }
    // Under the lock, so the library cannot have closed (and the system
    // reused) a socket before it is shut here: it tells Closed first
    for (Tracked* t : late) Refuse(*t, why);
}

void ConnectionGuard::Refuse(Tracked& t, const char* why)
{
    t.ended = true;
    // Wakes the library's poll, which then reads the end and closes the connection
    shutdown(t.fd, SHUT_RDWR);
    std::string from = t.peer.Text();
    if (refusals_.First(t.key, from)) std::fprintf(stderr, "%s %s - %s\n", LogTime().c_str(), from.c_str(), why);
}

} // namespace server

// The one TCP server on 127.0.0.1 for tests that play the far end of a
// connection. It listens on a free port (or the one asked for), accepts on a
// thread of its own and hands each connection to the test's handler on a
// thread of its own; the reads and writes below all give up once the server
// stops, so a client that hangs never holds a test up.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TcpTestServer {
public:
    // Serves one connection; the server closes fd after it returns
    using Handler = std::function<void(TcpTestServer& server, int fd)>;

    // port 0 picks a free one; Listening() is false when the port is taken
    explicit TcpTestServer(Handler handler, int wantPort = 0) : handler_(std::move(handler))
    {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(std::uint16_t(wantPort));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listenFd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listenFd_, 8) != 0) {
            close(listenFd_);
            listenFd_ = -1;
            return;
        }
        socklen_t size = sizeof at;
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&at), &size);
        port = ntohs(at.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~TcpTestServer() { Stop(); }

    // Stops accepting and waits for every handler to give up
    void Stop()
    {
        stop_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        std::lock_guard<std::mutex> hold(lock_);
        for (std::thread& t : connections_)
            if (t.joinable()) t.join();
        if (listenFd_ >= 0) close(listenFd_);
        listenFd_ = -1;
    }
    bool Stopping() const { return stop_; }
    bool Listening() const { return listenFd_ >= 0; }
    int Connections() const { return accepted_; }
    // Bytes SendAll managed to send in all, to show it really pushed them
    long long BytesSent() const { return sent_; }

    int port = 0;

    //---- For handlers

    // -1 nothing came in the time, 0 the peer closed, else bytes read (added to into)
    long ReadSome(int fd, int millis, std::string* into = nullptr)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, millis) <= 0) return -1;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return 0;
        if (into) into->append(buf, std::size_t(n));
        return long(n);
    }
    // Everything that comes until the line goes quiet for millis
    void ReadFor(int fd, int millis, std::string& into)
    {
        while (ReadSome(fd, millis, &into) > 0) {}
    }
    // The game's request ends in its only CR LF: up to there, within about
    // two seconds, then a little longer for bytes that should not come
    void ReadRequest(int fd, std::string& into)
    {
        for (int idle = 0; idle < 40 && !stop_ && !EndsWithLineEnd(into); ++idle) ReadFor(fd, 50, into);
        ReadFor(fd, 50, into);
    }
    // False once the client is gone or the server stops
    bool SendAll(int fd, const std::string& bytes)
    {
        for (std::size_t at = 0; at < bytes.size();) {
            if (stop_) return false;
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            if (p.revents & (POLLERR | POLLHUP)) return false;
            ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) return false;
            at += std::size_t(n);
            sent_ += n;
        }
        return true;
    }

private:
    static bool EndsWithLineEnd(const std::string& s)
    {
        return s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0;
    }

    void Accept()
    {
        pollfd p{listenFd_, POLLIN, 0};
        while (!stop_) {
            if (poll(&p, 1, 50) <= 0) continue;
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++accepted_;
            std::lock_guard<std::mutex> hold(lock_);
            connections_.emplace_back([this, fd] {
                handler_(*this, fd);
                close(fd);
            });
        }
    }

    Handler handler_;
    int listenFd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<long long> sent_{0};
    std::mutex lock_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace testsupport

// A score server on 127.0.0.1 that misbehaves on purpose, one way per
// instance, for every connection it gets: the game must come back from each
// with an empty board, in bounded time and memory.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

enum class Hostility {
    NeverAnswers,   // takes the request, keeps the connection, says nothing
    AnswersForever, // an endless stream of reply lines
    Garbage,        // random bytes, zero bytes and stray line ends, then closes
    HugeLine,       // a proper header, then 32 MB without a line end
    ClosesAtOnce,   // closes before reading anything
    Resets,         // reads the request, then resets the connection
};

inline const char* HostilityName(Hostility h)
{
    switch (h) {
    case Hostility::NeverAnswers: return "NeverAnswers";
    case Hostility::AnswersForever: return "AnswersForever";
    case Hostility::Garbage: return "Garbage";
    case Hostility::HugeLine: return "HugeLine";
    case Hostility::ClosesAtOnce: return "ClosesAtOnce";
    case Hostility::Resets: return "Resets";
    }
    return "unknown";
}

inline std::vector<Hostility> AllHostilities()
{
    return {Hostility::NeverAnswers, Hostility::AnswersForever, Hostility::Garbage,
            Hostility::HugeLine,     Hostility::ClosesAtOnce,   Hostility::Resets};
}

class HostileServer {
public:
    // port 0 picks a free one; listenFd stays -1 when the port is taken
    explicit HostileServer(Hostility hostility, int wantPort = 0) : hostility_(hostility)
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
    ~HostileServer()
    {
        stop_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        std::lock_guard<std::mutex> hold(lock_);
        for (std::thread& t : connections_) t.join();
        if (listenFd_ >= 0) close(listenFd_);
    }
    bool Listening() const { return listenFd_ >= 0; }
    int Connections() const { return accepted_; }
    // Bytes the server managed to send in all, to show it really pushed them
    long long BytesSent() const { return sent_; }

    int port = 0;

private:
    void Accept()
    {
        pollfd p{listenFd_, POLLIN, 0};
        while (!stop_) {
            if (poll(&p, 1, 50) <= 0) continue;
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++accepted_;
            std::lock_guard<std::mutex> hold(lock_);
            connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd)
    {
        switch (hostility_) {
        case Hostility::NeverAnswers:
            // Hold the connection until the client gives up on it
            while (!stop_ && ReadSome(fd, 50) != 0) {}
            break;
        case Hostility::AnswersForever: {
            ReadRequest(fd);
            std::string lines;
            for (int i = 0; i < 200; ++i) lines += "HTTP/1.0 200 OK and more to come\r\n";
            while (!stop_ && SendAll(fd, lines)) {}
            break;
        }
        case Hostility::Garbage: {
            ReadRequest(fd);
            std::mt19937 gen(15);
            std::string junk(20000, '\0');
            for (char& c : junk) c = char(gen());
            for (std::size_t at = 0; at < junk.size(); at += 97) junk[at] = "\r\n\0|-"[at % 5];
            SendAll(fd, junk);
            break;
        }
        case Hostility::HugeLine: {
            ReadRequest(fd);
            SendAll(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n");
            const std::string chunk(64 * 1024, 'A');
            for (int i = 0; i < 512 && !stop_ && SendAll(fd, chunk); ++i) {}
            break;
        }
        case Hostility::ClosesAtOnce: break;
        case Hostility::Resets: {
            ReadRequest(fd);
            linger abort{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            break;
        }
        }
        close(fd);
    }

    // -1 nothing came in the time, 0 the peer closed, else bytes read
    static long ReadSome(int fd, int millis)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, millis) <= 0) return -1;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        return n <= 0 ? 0 : long(n);
    }
    // The game's request ends in its only CR LF; a little over a second at most
    void ReadRequest(int fd)
    {
        for (int idle = 0; idle < 25 && !stop_; ++idle) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) return;
            if (std::string(buf, std::size_t(n)).find("\r\n") != std::string::npos) return;
        }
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

    Hostility hostility_;
    int listenFd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<long long> sent_{0};
    std::mutex lock_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace testsupport

// A score server on 127.0.0.1 that misbehaves on purpose, one way per
// instance, for every connection it gets: the game must come back from each
// with an empty board, in bounded time and memory.
#pragma once
#include <random>
#include <string>
#include <vector>

#include "tests/support/tcp_server.h"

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
    // port 0 picks a free one; Listening() is false when the port is taken
    explicit HostileServer(Hostility hostility, int wantPort = 0)
        : hostility_(hostility), server_([this](TcpTestServer& s, int fd) { Serve(s, fd); }, wantPort)
    {
        port = server_.port;
    }
    bool Listening() const { return server_.Listening(); }
    int Connections() const { return server_.Connections(); }
    // Bytes the server managed to send in all, to show it really pushed them;
    // read after Stop, or a send the client has already read may not be counted yet
    long long BytesSent() const { return server_.BytesSent(); }
    // Waits for the handler to give up; the client is gone by then
    void Stop() { server_.Stop(); }

    int port = 0;

private:
    void Serve(TcpTestServer& s, int fd)
    {
        std::string request;
        switch (hostility_) {
        case Hostility::NeverAnswers:
            // Hold the connection until the client gives up on it
            while (!s.Stopping() && s.ReadSome(fd, 50) != 0) {}
            break;
        case Hostility::AnswersForever: {
            s.ReadRequest(fd, request);
            std::string lines;
            for (int i = 0; i < 200; ++i) lines += "HTTP/1.0 200 OK and more to come\r\n";
            while (s.SendAll(fd, lines)) {}
            break;
        }
        case Hostility::Garbage: {
            s.ReadRequest(fd, request);
            std::mt19937 gen(15);
            std::string junk(20000, '\0');
            for (char& c : junk) c = char(gen());
            for (std::size_t at = 0; at < junk.size(); at += 97) junk[at] = "\r\n\0|-"[at % 5];
            s.SendAll(fd, junk);
            break;
        }
        case Hostility::HugeLine: {
            s.ReadRequest(fd, request);
            s.SendAll(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n");
            const std::string chunk(64 * 1024, 'A');
            for (int i = 0; i < 512 && s.SendAll(fd, chunk); ++i) {}
            break;
        }
        case Hostility::ClosesAtOnce: break;
        case Hostility::Resets: {
            s.ReadRequest(fd, request);
            linger abort{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            break;
        }
        }
    }

    Hostility hostility_;
    TcpTestServer server_;   // last: it stops before what its handler uses goes
};

} // namespace testsupport

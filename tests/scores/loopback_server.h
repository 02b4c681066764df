// A one-connection score server for client tests: it records the request
// bytes, then answers as the test scripts it.
#pragma once
#include <atomic>
#include <string>

#include "tests/support/tcp_server.h"

namespace testsupport {

class LoopbackServer {
public:
    enum class Answer { Reply, Silent, Endless, Trickle };

    explicit LoopbackServer(Answer answer = Answer::Reply, std::string reply = "")
        : answer_(answer), reply_(std::move(reply)), server_([this](TcpTestServer& s, int fd) { Serve(s, fd); })
    {
        port = server_.port;
    }

    int port = 0;
    // Valid once the client is done, e.g. after its Get returned
    std::string Received()
    {
        server_.Stop();
        return received_;
    }
    bool Connected() const { return server_.Connections() > 0; }

private:
    void Serve(TcpTestServer& s, int fd)
    {
        // Only the first connection is the client under test
        if (taken_.exchange(true)) return;
        s.ReadRequest(fd, received_);
        if (answer_ == Answer::Reply) s.SendAll(fd, reply_);
        std::string filler(4096, 'x');
        while (answer_ == Answer::Endless && s.SendAll(fd, filler)) {}
        while (!s.Stopping() && answer_ == Answer::Trickle && s.SendAll(fd, "y")) usleep(300000);
        while (!s.Stopping() && answer_ == Answer::Silent) usleep(10000);
        // Anything sent after the request still counts as received
        s.ReadFor(fd, 100, received_);
    }

    Answer answer_;
    std::string reply_;
    std::string received_;
    std::atomic<bool> taken_{false};
    TcpTestServer server_;   // last: it stops before what its handler uses goes
};

} // namespace testsupport

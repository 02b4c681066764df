// Any bytes as the score server's answer, sent over a real loopback TCP
// connection to the game's own HTTP client, then through the search for the
// reply's last line and its unscrambling: everything the game does with an
// answer before it shows the board. Signals keep arriving at the client while
// it waits (a terminal's Ctrl+C, a profiler's timer, the fuzzer's own alarm):
// none may cut the reply short.
#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "scores/exchange.h"
#include "scores/http.h"

namespace {

// Larger than the client's reply bound, so cutting a reply off is covered
constexpr std::size_t kMaxInput = 80 * 1024;

// Answers every connection with the current input: reads the request, sends
// the bytes, closes its side, and waits for the client to close its own
class ReplyServer {
public:
    ReplyServer()
    {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            std::perror("http_reply_fuzz: loopback server");
            std::abort();
        }
        port = ntohs(at.sin_port);
        // Lives as long as the process: it waits in accept when that ends
        std::thread([this] { Serve(); }).detach();
    }
    void SetReply(std::string reply)
    {
        std::lock_guard<std::mutex> hold(lock_);
        reply_ = std::move(reply);
    }

    int port = 0;

private:
    void Serve()
    {
        for (;;) {
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string reply;
            {
                std::lock_guard<std::mutex> hold(lock_);
                reply = reply_;
            }
            ReadRequest(fd);
            bool paused = false;
            // Half, a pause the client waits through, then the rest
            for (std::size_t sent = 0; sent < reply.size();) {
                if (sent > 0 && sent >= reply.size() / 2 && !paused) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    paused = true;
                }
                std::size_t upTo = paused ? reply.size() : std::max<std::size_t>(reply.size() / 2, 1);
                ssize_t n = send(fd, reply.data() + sent, upTo - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;   // the client stopped reading: a reply past its bound
                sent += std::size_t(n);
            }
            shutdown(fd, SHUT_WR);
            char sink[4096];
            for (ssize_t n = 1; n > 0 || (n < 0 && errno == EINTR);) n = recv(fd, sink, sizeof sink, 0);
            close(fd);
        }
    }
    // The client's request is one write ending in its only CR LF
    static void ReadRequest(int fd)
    {
        std::string request;
        char chunk[1024];
        while (request.size() < 2 || request.compare(request.size() - 2, 2, "\r\n") != 0) {
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            request.append(chunk, std::size_t(n));
        }
    }

    int listenFd_ = -1;
    std::mutex lock_;
    std::string reply_;
};

// Interrupts the thread that asks, every fifth of a millisecond while on,
// with a signal whose handler does nothing and does not restart calls
class Pester {
public:
    Pester() : target_(pthread_self())
    {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, nullptr);
        std::thread([this] {
            for (;;) {
                if (on_) pthread_kill(target_, SIGUSR2);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }).detach();
    }
    void Set(bool on) { on_ = on; }

private:
    pthread_t target_;
    std::atomic<bool> on_{false};
};

Pester& Signals()
{
    static Pester* pester = new Pester;
    return *pester;
}

ReplyServer& Server()
{
    static ReplyServer* server = new ReplyServer;
    return *server;
}

void Fail(const char* why)
{
    std::fprintf(stderr, "http_reply_fuzz: %s\n", why);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ReplyServer& server = Server();
    server.SetReply(bytes);

    // What the game does in ExchangeScoresWith, with the raw reply kept
    scores::Thttp http;
    Signals().Set(true);
    bool opened = http.Open(u"127.0.0.1", 0, server.port);
    std::u16string reply = opened ? http.Get(scores::ExchangePath(u"Fuzz|1|0|")) : u"";
    Signals().Set(false);
    http.Close();
    if (!opened) Fail("no connection to the loopback server");

    // The client reads at most its bound, ends a line at LF or a zero byte,
    // drops CR, and joins the lines with LF
    std::size_t seen = std::min(bytes.size(), http.limits.maxReplyBytes);
    std::u16string expected;
    for (std::size_t i = 0; i < seen; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n' || c == 0) expected.push_back(u'\n');
        else if (c != '\r') expected.push_back(char16_t(c));
    }
    bool endsLine = !expected.empty() && expected.back() == u'\n';
    if (endsLine) expected.pop_back();
    // When the close arrives after the last line was read, one more (empty)
    // line is read before the end is seen
    if (reply != expected && !(endsLine && reply == expected + u"\n")) Fail("reply differs from the bytes sent");

    std::u16string last = scores::LastReplyLine(reply);
    if (last.find(u'\n') != std::u16string::npos) Fail("last line holds a line break");
    if (!last.empty() && reply.find(last) == std::u16string::npos) Fail("last line is not in the reply");
    std::u16string list = scores::ListFromReply(reply);
    if (last.empty() && !list.empty()) Fail("a board from no line");
    return 0;
}

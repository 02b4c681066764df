/*
 * A small HTTP/1.0 client over a non-blocking IPv4 TCP socket in which every wait has a bound.
 * Thttp::Open sets one total deadline, then resolves the host on a helper thread and connects,
 * each step bounded by its own limit and by whatever is left of that deadline. It then wraps the
 * socket in a TSocketStream that shares it. Get and Post build a request, and Exchange sends it
 * with WriteLine and gathers lines until Eof. A stall, an error or a reply past maxReplyBytes
 * closes the shared socket, which the stream's readers then see as the end of the reply.
 */
#include "scores/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/runtime/text.h"
#include "engine/runtime/ustring.h"

namespace scores {

namespace {

// Clamped at 0 once the deadline has passed, because poll treats a negative timeout as a wait
// without end; a passed deadline makes each poll return at once.
int MillisUntil(THttpClock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - THttpClock::now());
    return int(std::max<long long>(0, left.count()));
}

// The resolver has no time-out of its own, so it runs on a helper thread.
// When the wait ends first, the thread is left to finish on its own and
// drops its answer; the shared state keeps it valid until then.
struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool found = false;
    unsigned int address = 0;
};

// Takes the Lookup by shared_ptr value, so the detached thread keeps the state alive after
// ResolveIPv4 has given up. The results are gathered in locals and published under the lock in one
// step.
void RunLookup(std::shared_ptr<Lookup> lookup, std::string name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    bool found = false;
    unsigned int address = 0;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) == 0 && result) {
        for (addrinfo* a = result; a; a = a->ai_next) {
            if (a->ai_family != AF_INET) continue;
            // The address stays in network byte order, which is the form Connect expects.
            address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            found = true;
            break;
        }
    }
    if (result) freeaddrinfo(result);
    std::lock_guard<std::mutex> hold(lookup->lock);
    lookup->finished = true;
    lookup->found = found;
    lookup->address = address;
    lookup->done.notify_all();
}

// The first IPv4 address of the name, or false
bool ResolveIPv4(const std::string& name, int waitMillis, unsigned int& address)
{
    // A zero byte would cut the name short and look up another host
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread(RunLookup, lookup, name).detach();
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock<std::mutex> hold(lookup->lock);
    // The predicate covers spurious wake-ups. found is only set together with finished, under the
    // lock, so after a time-out it still reads false.
    lookup->done.wait_for(hold, std::chrono::milliseconds(waitMillis), [&] { return lookup->finished; });
    if (!lookup->found) return false;
    address = lookup->address;
    return true;
}

} // namespace

//---- TSocket

TSocket::~TSocket() { Close(); }

std::shared_ptr<TSocket> TSocket::CreateTCP()
{
    // Non-blocking from the start, so connect returns EINPROGRESS and the wait for it goes through
    // poll with a deadline.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    auto sock = std::make_shared<TSocket>();
    sock->fd = fd;
    return sock;
}

bool TSocket::Connect(unsigned int addressNetworkOrder, int port, THttpClock::time_point deadline)
{
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = addressNetworkOrder;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do ready = poll(&p, 1, MillisUntil(deadline));
    while (ready < 0 && errno == EINTR);
    // 0 is the deadline passing and a negative value an error; either way the connection has not
    // been made.
    if (ready <= 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the outcome of the pending connect; a writable socket alone does not mean it
    // succeeded.
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

void TSocket::Close()
{
    // Setting fd to -1 makes a second Close do nothing. The destructor, Thttp::Close and the
    // stream's Fail all end up here.
    if (fd >= 0) close(fd);
    fd = -1;
}

//---- TSocketStream

TSocketStream::TSocketStream(std::shared_ptr<TSocket> sock, THttpLimits limits,
                             THttpClock::time_point deadline)
    : sock_(std::move(sock)), limits_(limits), deadline_(deadline)
{
}

int TSocketStream::WaitMillis() const
{
    // The smaller of the per-read limit and the time left: receiveMillis 5000 with 1200 ms to the
    // deadline waits 1200 ms.
    return std::min(limits_.receiveMillis, MillisUntil(deadline_));
}

// A stalled, endless or broken reply all end the same way: no more bytes
void TSocketStream::Fail()
{
    if (sock_) sock_->Close();
}

bool TSocketStream::Eof()
{
    // Buffered bytes come first. Readable with nothing pending (FIONREAD 0) means the peer has
    // closed, while not yet readable is not the end: ReadLine then waits in Fill.
    if (bufferPos_ < buffer_.size()) return false;
    if (!sock_ || sock_->fd < 0) return true;
    pollfd p{sock_->fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    int pending = 0;
    if (ioctl(sock_->fd, FIONREAD, &pending) == 0 && pending > 0) return false;
    sock_->Close();
    return true;
}

bool TSocketStream::Fill()
{
    if (!sock_ || sock_->fd < 0) return false;
    // The limit counts every byte received. Reaching it closes the socket, so an endless reply
    // ends like a broken one.
    if (received_ >= limits_.maxReplyBytes) {
        Fail();
        return false;
    }
    char chunk[4096];
    // Caps the read so the total never passes the limit: with a limit of 10000 and 8192 bytes
    // received, at most 1808 are asked for.
    std::size_t want = std::min(sizeof chunk, limits_.maxReplyBytes - received_);
    for (;;) {
        ssize_t n = recv(sock_->fd, chunk, want, 0);
        if (n > 0) {
            // Each fill replaces the buffer; ReadByte only calls it once every buffered byte has
            // been read.
            buffer_.assign(chunk, std::size_t(n));
            bufferPos_ = 0;
            received_ += std::size_t(n);
            return true;
        }
        // 0 is an orderly close by the peer; any errno other than EAGAIN, EWOULDBLOCK or EINTR is
        // an error. Both stop the reading.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
        if (errno == EINTR) continue;
        // A signal that ends the wait early (Ctrl+C in the terminal, say)
        // is no broken connection: the wait goes on, still bound by the deadline
        pollfd p{sock_->fd, POLLIN, 0};
        int ready = poll(&p, 1, WaitMillis());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
    }
    Fail();
    return false;
}

bool TSocketStream::ReadByte(unsigned char& byte)
{
    if (bufferPos_ >= buffer_.size() && !Fill()) return false;
    byte = static_cast<unsigned char>(buffer_[bufferPos_++]);
    return true;
}

std::u16string TSocketStream::ReadLine()
{
    std::u16string line;
    unsigned char byte;
    // Each byte becomes one char16_t as it is. CR is dropped, and LF, a zero byte or the end of
    // the stream ends the line, so a line cut off by the end comes back partial.
    while (ReadByte(byte) && byte != '\n' && byte != 0) {
        if (byte != '\r') line.push_back(char16_t(byte));
    }
    return line;
}

void TSocketStream::WriteLine(const std::u16string& text)
{
    // Only CRLF is added at the end; the request's own separators go out as they are.
    std::string bytes = engine::ToBytes(text) + "\r\n";
    std::size_t sent = 0;
    while (sock_ && sock_->fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an EPIPE error rather than a SIGPIPE. Fail closes the
        // socket, which ends the loop.
        ssize_t n = send(sock_->fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{sock_->fd, POLLOUT, 0};
            int ready = poll(&p, 1, WaitMillis());
            if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
        }
        Fail();
    }
}

void TSocketStream::Close()
{
    if (sock_) sock_->Close();
}

//---- Thttp

int Thttp::Open(const std::u16string& hostName, int autoCloseFlag, int port)
{
    // The deadline is set first so that the lookup, the connect and every later read share one
    // total budget.
    deadline_ = THttpClock::now() + std::chrono::milliseconds(limits.totalMillis);
    sock = TSocket::CreateTCP();
    if (!sock) return 0;
    unsigned int address = 0;
    int lookupMillis = std::min(limits.lookupMillis, MillisUntil(deadline_));
    if (!ResolveIPv4(engine::ToBytes(hostName), lookupMillis, address)) return 0;
    auto connectBy = std::min(deadline_, THttpClock::now() + std::chrono::milliseconds(limits.connectMillis));
    if (!sock->Connect(address, port, connectBy)) return 0;
    host = hostName;
    stream = std::make_shared<TSocketStream>(sock, limits, deadline_);
    autoClose = autoCloseFlag;
    return 1;
}

// Each line gets an LF and the last one is removed: the bytes "A\r\nB" and a close give "A\nB".
// Without a stream the reply is empty text.
std::u16string Thttp::Exchange(const std::u16string& request)
{
    std::u16string reply;
    if (stream) {
        stream->WriteLine(request);
        while (!stream->Eof()) reply += stream->ReadLine() + u"\n";
    }
    if (autoClose) Close();
    if (!reply.empty()) reply.pop_back();
    return reply;
}

std::u16string Thttp::Get(const std::u16string& path)
{
    return Exchange(u"GET /" + path + u" HTTP/1.0\nHost: " + host + u"\nUser-Agent: " + agent + u"\n\n");
}

std::u16string Thttp::Post(const std::u16string& path, const std::vector<std::u16string>& names,
                           const std::vector<std::u16string>& values)
{
    std::u16string body;
    for (std::size_t i = 0; i < names.size(); i++) {
        // Names without a value get an empty one: names {a, b} with values {1} give "a=1&b=".
        std::u16string value = i < values.size() ? values[i] : u"";
        body += UrlEncode(names[i]) + u"=" + UrlEncode(value) + u"&";
    }
    if (!body.empty()) body.pop_back();
    return Exchange(u"POST /" + path + u" HTTP/1.0\nHost: " + host + u"\nUser-Agent: " + agent +
                    u"\nContent-Length: " + engine::IntToText(std::int32_t(body.size())) +
                    u"\nContent-Type: application/x-www-form-urlencoded\n\n" + body);
}

int Thttp::Close()
{
    if (stream) stream->Close();
    if (sock) sock->Close();
    return 0;
}

std::u16string Thttp::UrlEncode(const std::u16string& text)
{
    static const char16_t* kHex = u"0123456789ABCDEF";
    std::u16string out;
    for (char16_t c : text) {
        // Digits, letters and + - . _ pass through. Anything else becomes %XX of the unit's low 8
        // bits, so a space becomes %20.
        bool plain = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                     c == u'+' || c == u'-' || c == u'.' || c == u'_';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back(u'%');
            out.push_back(kHex[(c >> 4) & 15]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::u16string Thttp::UrlDecode(const std::u16string& text)
{
    // 1-based place in the digit list, 0 for anything else (lower case too)
    auto place = [](std::u16string_view digits, std::size_t i) {
        if (i >= digits.size()) return 0;
        std::size_t at = std::u16string_view(u"0123456789ABCDEF").find(digits[i]);
        return at == std::u16string_view::npos ? 0 : int(at) + 1;
    };
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] != u'%') {
            out.push_back(text[i]);
            continue;
        }
        // place gives a digit's value plus one, hence the -17: "%2F" gives 16*3 + 16 - 17 = 47,
        // which is '/'.
        out.push_back(char16_t(16 * place(text, i + 1) + place(text, i + 2) - 17));
        i += 2;
    }
    return out;
}

} // namespace scores

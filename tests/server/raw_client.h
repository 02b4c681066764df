// Requests as raw bytes over real sockets, from any loopback address (bound
// before connecting), for what the game's own client cannot send.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/runtime/ustring.h"
#include "scores/exchange.h"

namespace testsupport {

// An IPv4 or IPv6 socket address for a port
inline bool SocketAddress(const char* address, int port, sockaddr_storage& at, socklen_t& size)
{
    at = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&at);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&at);
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(std::uint16_t(port));
        size = sizeof *v4;
        return true;
    }
    if (inet_pton(AF_INET6, address, &v6->sin6_addr) != 1) return false;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(std::uint16_t(port));
    size = sizeof *v6;
    return true;
}

// A connected socket with reads and sends bounded in time, from the given
// address when there is one; -1 on failure
inline int Connect(int port, const char* from = nullptr, const char* to = "127.0.0.1", int waitSeconds = 5)
{
    sockaddr_storage at, source;
    socklen_t size = 0, sourceSize = 0;
    if (!SocketAddress(to, port, at, size) || (from && !SocketAddress(from, 0, source, sourceSize))) return -1;
    int fd = socket(at.ss_family, SOCK_STREAM, 0);
    timeval wait{waitSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if ((from && bind(fd, reinterpret_cast<sockaddr*>(&source), sourceSize) != 0) ||
        connect(fd, reinterpret_cast<sockaddr*>(&at), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct RawReply {
    int status = 0;   // 0 for no reply at all, -1 for no connection
    std::string text;
};

// The value of a header in a reply, or "-" when it has none
inline std::string Header(const RawReply& reply, const std::string& name)
{
    std::size_t end = reply.text.find("\r\n\r\n");
    std::string head = "\r\n" + reply.text.substr(0, end) + "\r\n";
    std::string lowerHead = head, lowerName = "\r\n" + name + ": ";
    for (char& c : lowerHead) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : lowerName) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = lowerHead.find(lowerName);
    if (at == std::string::npos) return "-";
    at += lowerName.size();
    return head.substr(at, head.find("\r\n", at) - at);
}

inline std::string Body(const RawReply& reply)
{
    std::size_t end = reply.text.find("\r\n\r\n");
    return end == std::string::npos ? "" : reply.text.substr(end + 4);
}

// Reads until the server closes, keeping at most 64 KiB
inline RawReply ReadReply(int fd)
{
    RawReply reply;
    char buffer[4096];
    for (ssize_t n; reply.text.size() < 65536 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.text.append(buffer, std::size_t(n));
    if (reply.text.rfind("HTTP/1.", 0) == 0 && reply.text.size() > 12) reply.status = std::atoi(reply.text.c_str() + 9);
    return reply;
}

// Sends the bytes (as many as the server takes before it closes), ends the
// sending side unless told not to (the game never does), then reads the
// reply until the server closes
inline RawReply SendRaw(int port, const std::string& bytes, const char* from = nullptr, const char* to = "127.0.0.1",
                        bool endSending = true, int waitSeconds = 5)
{
    int fd = Connect(port, from, to, waitSeconds);
    if (fd < 0) return {-1, ""};
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += std::size_t(n);
    }
    // The whole request is out: a server waiting for more learns there is none
    if (endSending) shutdown(fd, SHUT_WR);
    RawReply reply = ReadReply(fd);
    close(fd);
    return reply;
}

// The game's exchange request, byte for byte as the game sends it: lines
// ended by a bare LF, then the CR LF its line writer adds
inline std::string GameRequest(const std::string& playerText, const std::string& host = "localhost")
{
    return "GET /" + engine::ToBytes(scores::ExchangePath(engine::ToText(playerText))) + " HTTP/1.0\nHost: " + host +
           "\nUser-Agent: TarvelThttp/1.0\n\n\r\n";
}

inline std::string GetRequest(const std::string& target, const std::string& extraHeaders = "")
{
    return "GET " + target + " HTTP/1.0\r\n" + extraHeaders + "\r\n";
}

// The board in an exchange reply's last line, or empty text
inline std::string BoardIn(const RawReply& reply)
{
    // As the game reads lines: CR bytes dropped
    std::string text;
    for (char c : reply.text)
        if (c != '\r') text.push_back(c);
    return engine::ToBytes(scores::ListFromReply(engine::ToText(text)));
}

} // namespace testsupport

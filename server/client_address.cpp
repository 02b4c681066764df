/*
 * Turns socket and text addresses into one 16-byte IPv6 form, with IPv4 held IPv4-mapped, and
 * derives from it the key the limits count by and whether it lies in a prefix range. ParseRange
 * builds the trusted-proxy list that InAnyRange and ForwardedClient check: for a request from a
 * trusted peer, ForwardedClient reads the X-Forwarded-For hops from the right until it reaches the
 * first address outside those ranges.
 */
#include "server/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

namespace server {

namespace {

constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

ClientAddress FromV4(const in_addr& v4)
{
    ClientAddress a;
    std::memcpy(a.bytes.data(), kMappedPrefix, 12);
    std::memcpy(a.bytes.data() + 12, &v4, 4);
    return a;
}

// Reads eight bytes most significant first, so a key's value does not depend on the host's byte
// order.
std::uint64_t BigEndian64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; i++) v = (v << 8) | p[i];
    return v;
}

// Strips only spaces and tabs at both ends; an all-blank hop comes back empty, and ParseAddress
// then refuses it.
std::string Trimmed(const std::string& text)
{
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

} // namespace

bool ClientAddress::IsV4() const { return std::memcmp(bytes.data(), kMappedPrefix, 12) == 0; }

std::string ClientAddress::Text() const
{
    char text[INET6_ADDRSTRLEN] = "?";
    if (IsV4()) inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
    else inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    return text;
}

AddressKey KeyOf(const ClientAddress& address)
{
    AddressKey key;
    // An IPv4 key has high 0 and the whole mapped tail in low, so each IPv4 address counts on its
    // own; an IPv6 key keeps only its first 64 bits.
    key.high = BigEndian64(address.bytes.data());
    // The rest of an IPv6 /64 is the host's own choice
    key.low = address.IsV4() ? BigEndian64(address.bytes.data() + 8) : 0;
    return key;
}

bool ParseAddress(const std::string& text, ClientAddress& address)
{
    in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        address = FromV4(v4);
        return true;
    }
    in6_addr v6;
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    std::memcpy(address.bytes.data(), &v6, 16);
    return true;
}

bool AddressFromSocket(const sockaddr* socketAddress, ClientAddress& address)
{
    if (!socketAddress) return false;
    if (socketAddress->sa_family == AF_INET) {
        address = FromV4(reinterpret_cast<const sockaddr_in*>(socketAddress)->sin_addr);
        return true;
    }
    if (socketAddress->sa_family != AF_INET6) return false;
    std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(socketAddress)->sin6_addr, 16);
    return true;
}

bool AddressRange::Contains(const ClientAddress& address) const
{
    int whole = bits / 8, rest = bits % 8;
    if (std::memcmp(base.bytes.data(), address.bytes.data(), std::size_t(whole)) != 0) return false;
    if (rest == 0) return true;
    std::uint8_t mask = std::uint8_t(0xFF << (8 - rest));
    return (base.bytes[std::size_t(whole)] & mask) == (address.bytes[std::size_t(whole)] & mask);
}

bool ParseRange(const std::string& text, AddressRange& range)
{
    std::size_t slash = text.find('/');
    if (!ParseAddress(text.substr(0, slash), range.base)) return false;
    int limit = range.base.IsV4() ? 32 : 128;
    int bits = limit;
    if (slash != std::string::npos) {
        const char* digits = text.c_str() + slash + 1;
        char* end = nullptr;
        long n = std::strtol(digits, &end, 10);
        if (!*digits || *end || n < 0 || n > limit) return false;
        bits = int(n);
    }
    // An IPv4 prefix counts within the mapped form's last 32 bits
    range.bits = range.base.IsV4() ? 96 + bits : bits;
    return true;
}

bool InAnyRange(const std::vector<AddressRange>& ranges, const ClientAddress& address)
{
    for (const AddressRange& r : ranges)
        if (r.Contains(address)) return true;
    return false;
}

ClientAddress ForwardedClient(const ClientAddress& peer, const std::string& forwardedFor,
                              const std::vector<AddressRange>& trusted)
{
    ClientAddress client = peer;
    if (!InAnyRange(trusted, peer)) return client;
    std::vector<std::string> hops;
    for (std::size_t start = 0;;) {
        std::size_t comma = forwardedFor.find(',', start);
        // Empty pieces are kept, so an empty header gives one empty hop, which fails to parse and
        // leaves the peer as the client.
        hops.push_back(Trimmed(forwardedFor.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        ClientAddress seen;
        if (!ParseAddress(*hop, seen)) break;
        client = seen;
        if (!InAnyRange(trusted, seen)) break;
    }
    return client;
}

} // namespace server

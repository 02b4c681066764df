// Who a request comes from: IPv4 and IPv6 addresses, address ranges for the
// trusted proxies, and the client behind a trusted proxy's X-Forwarded-For.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sockaddr;

namespace server {

// An IPv6 address; IPv4 ones are held IPv4-mapped (::ffff:a.b.c.d), so a
// dual-stack socket's clients and plain IPv4 ones compare the same
struct ClientAddress {
    std::array<std::uint8_t, 16> bytes{};
    bool IsV4() const;
    std::string Text() const;   // "203.0.113.7" or "2001:db8::1"
    bool operator==(const ClientAddress&) const = default;
};

// What the limits count by: a whole IPv4 address, or an IPv6 /64, since one
// IPv6 host is usually given a whole /64 to pick addresses from
struct AddressKey {
    std::uint64_t high = 0, low = 0;
    bool operator==(const AddressKey&) const = default;
};
AddressKey KeyOf(const ClientAddress& address);
struct AddressKeyHash {
    std::size_t operator()(const AddressKey& k) const { return std::size_t(k.high * 0x9E3779B97F4A7C15ull ^ k.low); }
};

bool ParseAddress(const std::string& text, ClientAddress& address);
// False for anything but AF_INET and AF_INET6
bool AddressFromSocket(const sockaddr* socketAddress, ClientAddress& address);

// An address and the number of leading bits that must match
struct AddressRange {
    ClientAddress base;
    int bits = 128;
    bool Contains(const ClientAddress& address) const;
};
// "192.0.2.1", "10.0.0.0/8", "2001:db8::/32", "::1"
bool ParseRange(const std::string& text, AddressRange& range);
bool InAnyRange(const std::vector<AddressRange>& ranges, const ClientAddress& address);

// The client of a request that came in from `peer`: `peer` itself unless
// that is a trusted proxy; then the right-most address of the
// X-Forwarded-For list (all its headers, joined by commas, in order) that is
// not trusted, the proxies having each appended the address they saw. A
// list that ends in something that is not an address was not written by a
// trusted proxy, so the request counts as the proxy's own.
ClientAddress ForwardedClient(const ClientAddress& peer, const std::string& forwardedFor,
                              const std::vector<AddressRange>& trusted);

} // namespace server

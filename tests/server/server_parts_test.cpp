// The score server's small parts that decide who a request is from and what
// an operator's options mean.
#include <gtest/gtest.h>

#include "server/client_address.h"
#include "server/moderation.h"
#include "server/sqlite_backups.h"

using namespace server;

namespace {

// Parses text into an address for a case; a parse failure is recorded as a test failure, but the
// default address is still returned so the rest of the case runs.
ClientAddress Address(const std::string& text)
{
    ClientAddress a;
    EXPECT_TRUE(ParseAddress(text, a)) << text;
    return a;
}

TEST(ForwardedClient, IsTheRightMostAddressNoTrustedProxyWrote)
{
    // Sized up front so each ParseRange below fills its own slot in place.
    std::vector<AddressRange> trusted(3);
    ASSERT_TRUE(ParseRange("127.0.0.1", trusted[0]));
    ASSERT_TRUE(ParseRange("10.0.0.0/8", trusted[1]));
    ASSERT_TRUE(ParseRange("2001:db8::/32", trusted[2]));
    const struct {
        const char* peer;
        const char* forwardedFor;
        const char* client;
    } cases[] = {
        {"203.0.113.5", "198.51.100.7", "203.0.113.5"},            // not from a proxy: the header is not believed
        {"127.0.0.1", "", "127.0.0.1"},                            // a proxy that said nothing
        {"127.0.0.1", "198.51.100.7", "198.51.100.7"},
        {"127.0.0.1", "6.6.6.6, 198.51.100.7", "198.51.100.7"},    // the client's own claim stays to the left
        {"127.0.0.1", "198.51.100.7, 10.1.2.3", "198.51.100.7"},   // through two trusted proxies
        {"127.0.0.1", "10.1.2.3,10.9.9.9", "10.1.2.3"},            // all trusted: the farthest one
        {"127.0.0.1", "198.51.100.7, junk", "127.0.0.1"},          // not an address a proxy would write
        {"127.0.0.1", "2001:db8::5, 2001:db9::1", "2001:db9::1"},
        {"::ffff:127.0.0.1", "198.51.100.7", "198.51.100.7"},      // the proxy as a dual-stack socket sees it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + " [" + c.forwardedFor + "]");
        EXPECT_EQ(ForwardedClient(Address(c.peer), c.forwardedFor, trusted).Text(), c.client);
    }
}

TEST(AddressRanges, ReadCidrForBothFamilies)
{
    const struct {
        const char* range;
        const char* address;
        bool contains;
    } cases[] = {
        {"10.0.0.0/8", "10.255.1.1", true},   {"10.0.0.0/8", "11.0.0.1", false},
        {"192.0.2.128/25", "192.0.2.200", true}, {"192.0.2.128/25", "192.0.2.100", false},
        {"0.0.0.0/0", "203.0.113.1", true},   {"0.0.0.0/0", "2001:db8::1", false},
        {"::1", "::1", true},                 {"::1", "127.0.0.1", false},
        {"2001:db8::/32", "2001:db8:ffff::1", true}, {"2001:db8::/32", "2001:db9::1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.range) + " " + c.address);
        AddressRange r;
        ASSERT_TRUE(ParseRange(c.range, r));
        EXPECT_EQ(r.Contains(Address(c.address)), c.contains);
    }
    // Refused forms: empty, no address, missing or out-of-range prefix lengths (over 32 or 128,
    // negative), a short IPv4 address and trailing characters.
    for (const char* bad : {"", "x", "1.2.3.4/", "1.2.3.4/33", "::1/129", "1.2.3.4/-1", "1.2.3/8", "10.0.0.0/8x"}) {
        AddressRange r;
        EXPECT_FALSE(ParseRange(bad, r)) << bad;
    }
}

// The first two IPv6 addresses share their first 64 bits and key alike; the third differs in its
// fourth group. An IPv4-mapped address keys the same as the plain IPv4 one.
TEST(AddressKeys, CountAnIpv6HostByItsSlash64)
{
    EXPECT_EQ(KeyOf(Address("2001:db8::1")), KeyOf(Address("2001:db8::ffff:1")));
    EXPECT_NE(KeyOf(Address("2001:db8::1")), KeyOf(Address("2001:db8:0:1::1")));
    EXPECT_NE(KeyOf(Address("192.0.2.1")), KeyOf(Address("192.0.2.2")));
    EXPECT_EQ(KeyOf(Address("192.0.2.1")), KeyOf(Address("::ffff:192.0.2.1")));
}

// Units s, m, h and d, with a bare number read as seconds; 15m gives 900.
TEST(BackupPeriods, ReadWithTheirUnits)
{
    const struct {
        const char* text;
        long seconds;   // 0: refused
    } cases[] = {{"90s", 90}, {"15m", 900}, {"6h", 21600}, {"2d", 172800}, {"30", 30},
                 {"", 0},     {"0", 0},     {"m", 0},      {"5x", 0},      {"-5", 0}, {"1.5h", 0}, {"9999d", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The parsed value is compared only when the text is accepted.
        std::chrono::seconds d{0};
        EXPECT_EQ(ParseDuration(c.text, d), c.seconds != 0);
        if (c.seconds != 0) {
            EXPECT_EQ(d.count(), c.seconds);
        }
    }
}

// Names are accepted only when every character fits in one byte (up to U+00FF). Longer sequences,
// a lead byte cut short and a lone 0xFF are refused.
TEST(TerminalNames, BecomeTheGamesOneByteCharacters)
{
    std::u16string name;
    EXPECT_TRUE(NameFromTerminal("Zo\xC3\xAB", name));
    EXPECT_EQ(name, u"Zo\u00EB");
    EXPECT_TRUE(NameFromTerminal("\xC2\xA0x", name));
    EXPECT_EQ(name, u"\u00A0x");
    for (const char* beyond : {"\xE5\x90\x8D", "\xC4\x80", "\xC3", "\xC3x", "\xFF"}) EXPECT_FALSE(NameFromTerminal(beyond, name)) << beyond;
}

} // namespace

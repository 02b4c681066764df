// The HTTP client against real sockets on loopback.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/runtime/ustring.h"
#include "scores/http.h"
#include "tests/scores/loopback_server.h"

using scores::Thttp;
using testsupport::LoopbackServer;

namespace {

// Turns raw bytes into the client's text with engine::ToText, so the round trip below can start
// from a byte value such as 0xff.
std::u16string U(const std::string& bytes) { return engine::ToText(bytes); }

// Elapsed seconds on the steady clock, which a change of the wall clock cannot move.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The comparison is byte for byte: the request line and headers end in a bare LF, and the whole
// request ends in one CR LF after the blank line.
TEST(Http, GetSendsExactlyTheRequestBytes)
{
    LoopbackServer server(LoopbackServer::Answer::Reply, "HTTP/1.0 200 OK\r\n\r\n");
    Thttp http;
    ASSERT_EQ(http.Open(u"127.0.0.1", 0, server.port), 1);
    http.host = std::u16string(1, u'h');   // the Host line carries whatever name was opened
    http.Get(u"a?b=1");
    http.Close();
    EXPECT_EQ(server.Received(), std::string("GET /a?b=1 HTTP/1.0\nHost: h\nUser-Agent: TarvelThttp/1.0\n\n\r\n"));
}

// Content-Length counts the encoded body. For "n%20a=1+1&k=%26" that is 9 + 1 + 5 = 15 bytes. An
// empty form still sends "Content-Length: 0" and the closing CR LF.
TEST(Http, PostEncodesTheFieldsAndCountsTheBody)
{
    struct Case {
        std::vector<std::u16string> names, values;
        std::string head, body;
    } cases[] = {
        {{}, {}, "Content-Length: 0", ""},
        {{u"n a", u"k"}, {u"1+1", u"&"}, "Content-Length: 15", "n%20a=1+1&k=%26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        LoopbackServer server(LoopbackServer::Answer::Reply, "HTTP/1.0 200 OK\r\n\r\n");
        Thttp http;
        ASSERT_EQ(http.Open(u"127.0.0.1", 1, server.port), 1);
        http.Post(u"p", c.names, c.values);
        std::string want = "POST /p HTTP/1.0\nHost: 127.0.0.1\nUser-Agent: TarvelThttp/1.0\n";
        want += c.head;
        want += "\nContent-Type: application/x-www-form-urlencoded\n\n";
        want += c.body;
        want += "\r\n";
        EXPECT_EQ(server.Received(), want);
    }
}

// A failed Open leaves no stream and no host name. Close on that object returns 0 each time it is
// called.
TEST(Http, ANameThatDoesNotResolveGetsNoConnection)
{
    LoopbackServer server;
    Thttp http;
    EXPECT_EQ(http.Open(u"no-such-host.invalid", 0, server.port), 0);
    EXPECT_EQ(http.stream, nullptr);
    EXPECT_EQ(http.host, u"");
    EXPECT_EQ(http.Close(), 0);
    EXPECT_EQ(http.Close(), 0);
    server.Received();
    EXPECT_FALSE(server.Connected());
}

// The server is destroyed at the brace, so nothing listens on its port. Get on the failed
// connection gives empty text instead of blocking.
TEST(Http, ARefusedConnectionReturnsZero)
{
    int port;
    {
        LoopbackServer gone;
        port = gone.port;
    }
    Thttp http;
    EXPECT_EQ(http.Open(u"127.0.0.1", 0, port), 0);
    EXPECT_EQ(http.Get(u"x"), u"");
    http.Close();
}

// Whether the close is seen before or after one more read decides a trailing "\n"
TEST(Http, TheReplyIsEveryLineJoinedByLineFeeds)
{
    // The case with a zero byte builds its string with an explicit length of 5, since a C string
    // would stop at the zero.
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nX\n", u"HTTP/1.0 200 OK\n\nX"},
        {std::string("A\0B\nC", 5), u"A\nB\nC"},   // a zero byte ends a line like LF
        {"no line end", u"no line end"},
        {"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        LoopbackServer server(LoopbackServer::Answer::Reply, c.bytes);
        Thttp http;
        // Opening by name rather than by address also takes the client through name resolution.
        ASSERT_EQ(http.Open(u"localhost", 0, server.port), 1);
        std::u16string reply = http.Get(u"");
        http.Close();
        EXPECT_TRUE(reply == c.text || reply == c.text + u"\n") << engine::ToBytes(reply);
    }
}

// With the second Open argument at 1, the socket's fd is already -1 when Get returns. The two
// Close calls after that must still be harmless.
TEST(Http, AutoCloseReleasesTheSocketAfterTheReply)
{
    LoopbackServer server(LoopbackServer::Answer::Reply, "HTTP/1.0 200 OK\r\n\r\nok");
    Thttp http;
    ASSERT_EQ(http.Open(u"127.0.0.1", 1, server.port), 1);
    http.Get(u"");
    EXPECT_EQ(http.sock->fd, -1);
    http.Close();
    http.Close();
}

// The clock starts before Open, so the wait includes the connect. The 0.1 s of slack below the
// bound allows for timer granularity.
TEST(Http, AServerThatNeverAnswersGivesEmptyTextWithinTheBound)
{
    LoopbackServer server(LoopbackServer::Answer::Silent);
    Thttp http;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(http.Open(u"127.0.0.1", 0, server.port), 1);
    EXPECT_EQ(http.Get(u"x"), u"");
    double waited = SecondsSince(start);
    // Not before the bound; after it, only what a busy machine adds to
    // waking up (a missing bound would wait for ever)
    EXPECT_GE(waited, http.limits.receiveMillis / 1000.0 - 0.1);
    EXPECT_LT(waited, http.limits.receiveMillis / 1000.0 + 3.0);
    http.Close();
}

// The trickle keeps bytes arriving, so the receive timeout never fires and only the total bound
// ends the read. Lowering it to 1500 ms keeps the test short.
TEST(Http, ATrickleStopsAtTheWholeBound)
{
    LoopbackServer server(LoopbackServer::Answer::Trickle);
    Thttp http;
    http.limits.totalMillis = 1500;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(http.Open(u"127.0.0.1", 0, server.port), 1);
    std::u16string reply = http.Get(u"x");
    EXPECT_LT(SecondsSince(start), http.limits.totalMillis / 1000.0 + 3.0);
    EXPECT_NE(reply.find(u"yyy"), std::u16string::npos);   // what came before the bound is kept
    http.Close();
}

TEST(Http, AnEndlessReplyStopsAtTheCap)
{
    LoopbackServer server(LoopbackServer::Answer::Endless);
    Thttp http;
    ASSERT_EQ(http.Open(u"127.0.0.1", 0, server.port), 1);
    std::u16string reply = http.Get(u"x");
    http.Close();
    EXPECT_EQ(reply.size(), http.limits.maxReplyBytes);   // one long line, no line ends added
}

// The expected values show that -, ., _ and the letters and digits pass as they are, while ~ and /
// are escaped. Above 0xFF only the low byte is kept, so U+0141 becomes %41.
TEST(Http, UrlEncodeAndDecode)
{
    EXPECT_EQ(Thttp::UrlEncode(u"a b+c"), u"a%20b+c");
    EXPECT_EQ(Thttp::UrlEncode(u"Az09-._~/\u00e9\u0141"), u"Az09-._%7E%2F%E9%41");
    EXPECT_EQ(Thttp::UrlDecode(u"%41%42"), u"AB");
    EXPECT_EQ(Thttp::UrlDecode(u"%4a"), u"?");   // lower-case digits are not recognised
    // On decoding, '+' stays a plus, and only %20 becomes a space.
    EXPECT_EQ(Thttp::UrlDecode(u"a+b%20c"), u"a+b c");
    EXPECT_EQ(Thttp::UrlDecode(Thttp::UrlEncode(U("x=1&y=\xff"))), U("x=1&y=\xff"));
}

} // namespace

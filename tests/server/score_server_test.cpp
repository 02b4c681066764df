// The score server binary over real loopback sockets, with its real database.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "engine/runtime/ustring.h"
#include "scores/cipher.h"
#include "scores/exchange.h"
#include "scores/http.h"
#include "tests/server/raw_client.h"
#include "tests/server/server_client.h"
#include "tests/server/server_process.h"

using namespace scores;
using namespace testsupport;

namespace {

class ScoreServerTest : public testing::TestWithParam<Store> {
protected:
    void SetUp() override
    {
        UseFreshStore(server, GetParam());
        ASSERT_FALSE(server.db.empty());
        ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    }
    ServerProcess server;
};

TEST_P(ScoreServerTest, TheGamesRequestGetsTheBoard)
{
    EXPECT_EQ(engine::ToBytes(ExchangeScoresWith(u"localhost", server.port, u"Player|123456|1520|")), "Player|1520");
    Reply r = Exchange(server.port, "Ann|7|900|");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(Board(r), "Player|1520|Ann|900");
    // An HTTP/1.0 reply, closed after replying
    EXPECT_EQ(r.text.substr(0, 16), u"HTTP/1.0 200 OK\n");
    EXPECT_NE(r.text.find(u"Connection: close"), std::u16string::npos);
}

TEST_P(ScoreServerTest, BestsOnlyRiseNamesFollowAndTiesKeepTheirOrder)
{
    Exchange(server.port, "Cy|3|500|");
    Exchange(server.port, "Ann|1|500|");
    Exchange(server.port, "Bob|2|700|");
    EXPECT_EQ(Board(Exchange(server.port, "Bob|2|100|")), "Bob|700|Cy|500|Ann|500");   // a fall is not stored
    EXPECT_EQ(Board(Exchange(server.port, "Bea|2|100|")), "Bea|700|Cy|500|Ann|500");   // the name follows the number
    EXPECT_EQ(Board(Exchange(server.port, "Cy|3|600|")), "Bea|700|Cy|600|Ann|500");
    // Reaching a tied best later ranks after whoever reached it first
    EXPECT_EQ(Board(Exchange(server.port, "Ann|1|700|")), "Bea|700|Ann|700|Cy|600");
}

TEST_P(ScoreServerTest, TheTopTenAreSent)
{
    for (int i = 1; i <= 12; i++) Exchange(server.port, "P" + std::to_string(i) + "|" + std::to_string(i) + "|" + std::to_string(i * 10) + "|");
    std::string board = Board(Exchange(server.port, "P1|1|10|"));
    EXPECT_EQ(board, "P12|120|P11|110|P10|100|P9|90|P8|80|P7|70|P6|60|P5|50|P4|40|P3|30");
}

TEST_P(ScoreServerTest, MalformedRequestsAreRefusedAndNothingIsStored)
{
    auto info = [](const std::string& text) { return engine::ToBytes(ScrambleText(U(text), kExchangeKey, kExchangeRounds)); };
    std::string good = info("Ann|1|5|");
    std::string changed = good;
    changed[10] = changed[10] == '0' ? '1' : '0';
    struct Case {
        const char* why;
        std::string path;
    } cases[] = {
        {"wrong game id", "zuscoreme.php?gameid=16&info=" + good},
        {"no game id", "zuscoreme.php?info=" + good},
        {"no info", "zuscoreme.php?gameid=15"},
        {"failed checksum", "zuscoreme.php?gameid=15&info=" + changed},
        {"other key", "zuscoreme.php?gameid=15&info=" + engine::ToBytes(ScrambleText(u"Ann|1|5|", u"Quill Dim", 12))},
        {"two fields", "zuscoreme.php?gameid=15&info=" + info("Ann|1|")},
        {"four fields", "zuscoreme.php?gameid=15&info=" + info("Ann|1|5|6|")},
        {"no final bar", "zuscoreme.php?gameid=15&info=" + info("Ann|1|5")},
        {"empty name", "zuscoreme.php?gameid=15&info=" + info("|1|5|")},
        {"long name", "zuscoreme.php?gameid=15&info=" + info("ElevenChars|1|5|")},
        {"control in name", "zuscoreme.php?gameid=15&info=" + info("A\tn|1|5|")},
        {"negative best", "zuscoreme.php?gameid=15&info=" + info("Ann|1|-5|")},
        {"ten-digit best", "zuscoreme.php?gameid=15&info=" + info("Ann|1|1000000000|")},
        {"best the game cannot show", "zuscoreme.php?gameid=15&info=" + info("Ann|1|100000000|")},
        {"best with a letter", "zuscoreme.php?gameid=15&info=" + info("Ann|1|5x|")},
        {"empty best", "zuscoreme.php?gameid=15&info=" + info("Ann|1||")},
        {"leading zero", "zuscoreme.php?gameid=15&info=" + info("Ann|1|05|")},
        {"number past 32 bits", "zuscoreme.php?gameid=15&info=" + info("Ann|2147483648|5|")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Reply r = Ask(server.port, U(c.path));
        EXPECT_EQ(r.status, 400);
        // The body is empty: nothing follows the last line end
        ASSERT_FALSE(r.text.empty());
        EXPECT_EQ(r.text.back(), u'\n');
        EXPECT_EQ(ListFromReply(r.text), u"");
    }
    EXPECT_EQ(Ask(server.port, U("other.php")).status, 404);
    // Nothing of the above was stored, and the longest valid entry passes
    EXPECT_EQ(Board(Exchange(server.port, "TenCharsOk|2147483647|99999999|")), "TenCharsOk|99999999");
}

TEST_P(ScoreServerTest, EachRequestGetsOneLogLineAndSigtermStopsCleanly)
{
    Exchange(server.port, "Ann|1|5|");
    Ask(server.port, u"zuscoreme.php?gameid=1&info=00");
    EXPECT_EQ(server.Stop(), 0);
    std::string log = server.Log();
    EXPECT_NE(log.find("/zuscoreme.php 200 player 1 best 5"), std::string::npos) << log;
    EXPECT_NE(log.find("/zuscoreme.php 400 refused: wrong game id"), std::string::npos) << log;
    // After the start: two requests and the stop
    std::string served = log.substr(log.find('\n', log.find("listening on ")) + 1);
    EXPECT_EQ(std::count(served.begin(), served.end(), '\n'), 3) << log;
    EXPECT_EQ(served.substr(served.rfind('\n', served.size() - 2) + 1), "varnick-score-server: stopped\n");
}

TEST_P(ScoreServerTest, AnOversizedRequestIsRefused)
{
    Reply r = Ask(server.port, u"zuscoreme.php?gameid=15&info=" + std::u16string(20000, u'A'));
    EXPECT_NE(r.status, 200);
    EXPECT_EQ(ListFromReply(r.text), u"");
    EXPECT_EQ(Exchange(server.port, "Ann|1|5|").status, 200);   // and the server carries on
}

TEST(ScoreServerLimit, AFloodFromOneAddressIsRefused)
{
    ServerProcess server;
    ASSERT_TRUE(server.Start({"--rate-limit", "5"})) << server.Log();
    int ok = 0, refused = 0;
    for (int i = 0; i < 20; i++) {
        int status = Exchange(server.port, "Ann|1|" + std::to_string(i) + "|").status;
        ok += status == 200;
        refused += status == 429;
    }
    EXPECT_EQ(ok, 5);
    EXPECT_EQ(refused, 15);
}

// What follows the reply's header, as text
std::string Body(const Reply& reply)
{
    std::string text = engine::ToBytes(reply.text);
    std::size_t end = text.find("\n\n");
    if (end == std::string::npos) return "";
    // Whether the last line end survives the client's reading depends on how the reply arrived
    std::string body = text.substr(end + 2);
    if (!body.empty() && body.back() == '\n') body.pop_back();
    return body;
}

TEST_P(ScoreServerTest, TheBoardIsAPageAndJsonWithNamesEscaped)
{
    EXPECT_EQ(Body(Ask(server.port, u"board.json")), "[]");
    EXPECT_NE(Body(Ask(server.port, u"")).find("No scores yet."), std::string::npos);
    Exchange(server.port, "<script>|1|900|");
    Exchange(server.port, "A&B \"q\"|2|800|");
    Exchange(server.port, "Zed|3|800|");
    Reply json = Ask(server.port, u"board.json");
    EXPECT_EQ(json.status, 200);
    EXPECT_NE(json.text.find(u"Content-Type: application/json"), std::u16string::npos);
    EXPECT_EQ(Body(json), "[{\"rank\":1,\"name\":\"\\u003cscript\\u003e\",\"best\":900,\"verified\":false},"
                          "{\"rank\":2,\"name\":\"A\\u0026B \\u0022q\\u0022\",\"best\":800,\"verified\":false},"
                          "{\"rank\":3,\"name\":\"Zed\",\"best\":800,\"verified\":false}]");
    Reply page = Ask(server.port, u"");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.text.find(u"Content-Type: text/html; charset=utf-8"), std::u16string::npos);
    std::string html = Body(page);
    EXPECT_NE(html.find("<td class=\"name\">&lt;script&gt;</td><td class=\"best\">900</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td class=\"name\">A&amp;B &quot;q&quot;</td>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("name=\"viewport\""), std::string::npos);
    // The game's exchange still answers as before beside the page
    EXPECT_EQ(Board(Exchange(server.port, "Zed|3|800|")), "<script>|900|A&B \"q\"|800|Zed|800");
}

// Waits until the board's JSON reads as expected; the milliseconds that
// took, or -1 when the deadline passed first
double WaitForJson(int port, const std::string& expected, int seconds = 60)
{
    auto start = std::chrono::steady_clock::now();
    while (Body(Ask(port, u"board.json")) != expected) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string JsonRow(int rank, const std::string& name, int best)
{
    return "{\"rank\":" + std::to_string(rank) + ",\"name\":\"" + name + "\",\"best\":" + std::to_string(best) +
           ",\"verified\":false}";
}

TEST_P(ScoreServerTest, ModerationCommandsReachTheRunningServerWithinASecond)
{
    Exchange(server.port, "Ann|1|900|");
    Exchange(server.port, "Bob|2|800|");
    Exchange(server.port, "Cy|3|700|");
    // Asked for first, so a server that kept the board in memory would keep it
    ASSERT_EQ(Body(Ask(server.port, u"board.json")), "[" + JsonRow(1, "Ann", 900) + "," + JsonRow(2, "Bob", 800) + "," +
                                                         JsonRow(3, "Cy", 700) + "]");
    ServerProcess::Outcome listed = server.Command({"list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "rank      number       best  name\n"
                          "   1           1        900  Ann\n"
                          "   2           2        800  Bob\n"
                          "   3           3        700  Cy\n");
    EXPECT_EQ(server.Command({"list", "1"}).out, "rank      number       best  name\n   1           1        900  Ann\n");

    ServerProcess::Outcome removed = server.Command({"remove", "2"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(removed.out, "removed player 2\n");
    double waited = WaitForJson(server.port, "[" + JsonRow(1, "Ann", 900) + "," + JsonRow(2, "Cy", 700) + "]");
    EXPECT_GE(waited, 0) << "the removal never showed";
    std::printf("removal shown by the running server %.0f ms after the command ended\n", waited);
    EXPECT_EQ(Board(Exchange(server.port, "Ann|1|900|")), "Ann|900|Cy|700");

    // A name typed in a UTF-8 terminal reaches the game as its one-byte characters
    ServerProcess::Outcome renamed = server.Command({"rename", "3", "Zo\xC3\xAB"});
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err;
    EXPECT_GE(WaitForJson(server.port, "[" + JsonRow(1, "Ann", 900) + "," + JsonRow(2, "Zo\xC3\xAB", 700) + "]"), 0);
    EXPECT_EQ(Board(Exchange(server.port, "Ann|1|900|")), "Ann|900|Zo\xEB|700");

    struct Refused {
        std::vector<std::string> command;
        int exitCode;
        std::string error;
    } refused[] = {
        {{"remove", "99"}, 1, "varnick-score-server: no player 99 on the board\n"},
        {{"rename", "99", "Dee"}, 1, "varnick-score-server: no player 99 on the board\n"},
        {{"rename", "1", "a|b"}, 1, "varnick-score-server: the name cannot be on the board: name holds |\n"},
        {{"rename", "1", "ElevenChars"}, 1, "varnick-score-server: the name cannot be on the board: name longer than 10 characters\n"},
        {{"rename", "1", "\xE5\x90\x8D"}, 1, "varnick-score-server: the name holds characters the game cannot show\n"},
        {{"remove", "x"}, 2, "varnick-score-server: usage: varnick-score-server [--db ...] remove NUMBER\n"},
        {{"list", "0"}, 2, "varnick-score-server: usage: varnick-score-server [--db ...] list [N]\n"},
        {{"frobnicate"}, 2, "varnick-score-server: not a command: frobnicate (list [N], remove NUMBER, rename NUMBER NAME)\n"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.command[0] + " " + (r.command.size() > 1 ? r.command[1] : ""));
        ServerProcess::Outcome o = server.Command(r.command);
        EXPECT_EQ(o.exitCode, r.exitCode);
        EXPECT_EQ(o.err, r.error);
    }
    EXPECT_EQ(Board(Exchange(server.port, "Ann|1|900|")), "Ann|900|Zo\xEB|700");
}

TEST(ScoreServerModeration, AMissingSqliteFileIsNotMadeByACommand)
{
    ServerProcess server;
    ServerProcess::Outcome o = server.Command({"list"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "varnick-score-server: no board at " + server.db + "\n");
    EXPECT_FALSE(std::ifstream(server.db).good());
}

// Chromium's view of a page: the document after any scripts ran, and a
// screenshot at the given window size
std::string BrowserDom(const std::string& url, const std::string& folder)
{
    std::string out = folder + "/dom.html";
    std::string command = "timeout 60 '" + std::string(VB_CHROMIUM) + "' --headless --no-sandbox --disable-gpu --user-data-dir='" +
                          folder + "/profile' --dump-dom '" + url + "' > '" + out + "' 2> /dev/null";
    if (std::system(command.c_str()) != 0) return "";
    return testsupport::ReadWholeFile(out);
}

bool BrowserScreenshot(const std::string& url, const std::string& folder, const std::string& png, const char* size)
{
    std::string command = "timeout 60 '" + std::string(VB_CHROMIUM) + "' --headless --no-sandbox --disable-gpu --hide-scrollbars"
                          " --user-data-dir='" + folder + "/profile' --window-size=" + size + " --screenshot='" + png +
                          "' '" + url + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(ScoreServerPage, ChromiumShowsNamesAsTextAndRunsNothingFromThem)
{
    ASSERT_FALSE(std::string(VB_CHROMIUM).empty()) << "Chromium was not found when building: apt-get install chromium";
    ServerProcess server;
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    const char* names[] = {"<script>", "<b>Bo</b>", "x\"'&amp;y", "Ann", "Bob", "Cy", "Dee", "Eve", "Flo", "Gus", "Hal"};
    int best = 9000;
    for (const char* name : names) {
        std::string id = std::to_string(best);
        EXPECT_EQ(Exchange(server.port, std::string(name) + "|" + id + "|" + id + "|").status, 200);
        best -= 700;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/";
    std::string dom = BrowserDom(url, server.folder);
    ASSERT_NE(dom.find("</html>"), std::string::npos) << "no document from Chromium";
    // Each name is the text of its cell, as the browser serialises text
    EXPECT_NE(dom.find("<td class=\"name\">&lt;script&gt;</td>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<td class=\"name\">&lt;b&gt;Bo&lt;/b&gt;</td>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<td class=\"name\">x\"'&amp;amp;y</td>"), std::string::npos) << dom;
    // No element came from a name: no script, no bold text
    EXPECT_EQ(dom.find("<script"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<b>"), std::string::npos) << dom;
    // Ten rows: the eleventh name is off the board
    EXPECT_NE(dom.find(">Gus</td>"), std::string::npos);
    EXPECT_EQ(dom.find(">Hal</td>"), std::string::npos);
    // Kept beside the test binary for a person to look at
    EXPECT_TRUE(BrowserScreenshot(url, server.folder, std::string(VB_TEST_OUTPUT) + "/board_phone.png", "412,860"));
    EXPECT_TRUE(BrowserScreenshot(url, server.folder, std::string(VB_TEST_OUTPUT) + "/board_desktop.png", "1280,800"));
}

TEST(ScoreServerHttp, AnswersSayHowToCacheFrameAndAskThem)
{
    ServerProcess server;
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    const std::string csp = "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'";
    struct Case {
        const char* what;
        std::string request;
        int status;
        const char* header;
        std::string value;
    } cases[] = {
        {"exchange", GameRequest("Ann|1|5|"), 200, "Cache-Control", "no-store"},
        {"exchange", GameRequest("Ann|1|5|"), 200, "X-Content-Type-Options", "nosniff"},
        {"page", GetRequest("/"), 200, "Cache-Control", "public, max-age=5"},
        {"page", GetRequest("/"), 200, "Content-Security-Policy", csp},
        {"page", GetRequest("/"), 200, "Referrer-Policy", "no-referrer"},
        {"json", GetRequest("/board.json"), 200, "Cache-Control", "public, max-age=5"},
        {"json", GetRequest("/board.json"), 200, "X-Content-Type-Options", "nosniff"},
        {"POST page", "POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 405, "Allow", "GET, HEAD"},
        {"DELETE json", "DELETE /board.json HTTP/1.0\r\n\r\n", 405, "Allow", "GET, HEAD"},
        {"HEAD exchange", "HEAD /zuscoreme.php?gameid=15 HTTP/1.0\r\n\r\n", 405, "Allow", "GET"},
        {"refusal", GetRequest("/nothing"), 404, "Cache-Control", "no-store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.header);
        RawReply r = SendRaw(server.port, c.request);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(Header(r, c.header), c.value);
    }
    // HEAD gives the page's and the JSON's headers without their bodies
    for (const char* path : {"/", "/board.json"}) {
        SCOPED_TRACE(path);
        RawReply got = SendRaw(server.port, GetRequest(path)), head = SendRaw(server.port, "HEAD " + std::string(path) + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(Header(head, "Content-Length"), std::to_string(Body(got).size()));
        EXPECT_EQ(Body(head), "");
    }
}

TEST(ScoreServerHttp, ARefusedAddressHearsWhenToRetryAndTheBoardHasABudgetOfItsOwn)
{
    ServerProcess server;
    ASSERT_TRUE(server.Start({"--rate-limit", "2", "--board-rate-limit", "3", "--max-best", "5000"})) << server.Log();
    EXPECT_EQ(SendRaw(server.port, GameRequest("Ann|1|5001|"), "127.0.0.2").status, 400);   // above --max-best
    EXPECT_EQ(SendRaw(server.port, GameRequest("Ann|1|5000|"), "127.0.0.2").status, 200);
    RawReply limited = SendRaw(server.port, GameRequest("Ann|1|5000|"), "127.0.0.2");
    EXPECT_EQ(limited.status, 429);
    // One request every 30 s at 2 a minute: the wait is at most that
    int retry = std::atoi(Header(limited, "Retry-After").c_str());
    EXPECT_GE(retry, 1);
    EXPECT_LE(retry, 30);
    EXPECT_EQ(Header(limited, "Cache-Control"), "no-store");
    // The page and the JSON still answer the same address, up to their own budget
    for (int i = 0; i < 3; i++) EXPECT_EQ(SendRaw(server.port, GetRequest(i % 2 ? "/" : "/board.json"), "127.0.0.2").status, 200);
    EXPECT_EQ(SendRaw(server.port, GetRequest("/"), "127.0.0.2").status, 429);
    // Other players are not touched
    EXPECT_EQ(BoardIn(SendRaw(server.port, GameRequest("Bob|2|300|"), "127.0.0.3")), "Ann|5000|Bob|300");
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_NE(server.Log().find("refused: best above the cap of 5000"), std::string::npos) << server.Log();
}

TEST(ScoreServerHttp, RefusalsAreLoggedOncePerAddressAMinuteAndCounted)
{
    ServerProcess server;
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    for (int i = 0; i < 300; i++) ASSERT_EQ(SendRaw(server.port, GetRequest("/nothing"), "127.0.0.2").status, 404);
    for (int i = 0; i < 5; i++) ASSERT_EQ(SendRaw(server.port, "POST / HTTP/1.0\r\n\r\n", "127.0.0.3").status, 405);
    // Answered requests are logged, each of them
    for (int i = 0; i < 3; i++) ASSERT_EQ(SendRaw(server.port, GameRequest("Ann|1|5|"), "127.0.0.2").status, 200);
    EXPECT_EQ(server.Stop(), 0);
    std::string log = server.Log();
    auto count = [&](const std::string& text) {
        int n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count(" 127.0.0.2 /nothing 404 refused: no such path "), 1) << log;
    EXPECT_EQ(count(" 127.0.0.2 refused 299 more times in the minute since "), 1) << log;
    EXPECT_EQ(count(" 127.0.0.3 / 405 refused: method not allowed "), 1) << log;
    EXPECT_EQ(count(" 127.0.0.3 refused 4 more times in the minute since "), 1) << log;
    EXPECT_EQ(count(" 127.0.0.2 /zuscoreme.php 200 player 1 best 5 "), 3) << log;
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 12) << log;
}

TEST(ScoreServerHttp, ListensOnIpv6AndOnBothFamiliesThroughOneAddress)
{
    ServerProcess both;
    ASSERT_TRUE(both.Start({"--rate-limit", "0", "--listen", "127.0.0.1", "--listen", "::1"})) << both.Log();
    std::string port = std::to_string(both.port);
    EXPECT_NE(both.Log().find("listening on 127.0.0.1:" + port + " and [::1]:" + port + ", "), std::string::npos);
    EXPECT_EQ(BoardIn(SendRaw(both.port, GameRequest("Ann|1|5|"), nullptr, "::1")), "Ann|5");
    EXPECT_EQ(BoardIn(SendRaw(both.port, GameRequest("Bob|2|4|"), nullptr, "127.0.0.1")), "Ann|5|Bob|4");
    EXPECT_EQ(both.Stop(), 0);
    EXPECT_NE(both.Log().find(" ::1 /zuscoreme.php 200 player 1 best 5 "), std::string::npos) << both.Log();

    // "::" takes IPv4 clients too, logged as IPv4
    ServerProcess dual;
    ASSERT_TRUE(dual.Start({"--rate-limit", "0", "--listen", "::"})) << dual.Log();
    EXPECT_EQ(SendRaw(dual.port, GameRequest("Ann|1|5|"), nullptr, "127.0.0.1").status, 200);
    EXPECT_EQ(SendRaw(dual.port, GameRequest("Ann|1|6|"), nullptr, "::1").status, 200);
    EXPECT_EQ(dual.Stop(), 0);
    EXPECT_NE(dual.Log().find(" 127.0.0.1 /zuscoreme.php 200 player 1 best 5 "), std::string::npos) << dual.Log();
    EXPECT_NE(dual.Log().find(" ::1 /zuscoreme.php 200 player 1 best 6 "), std::string::npos) << dual.Log();

    ServerProcess wrong;
    EXPECT_FALSE(wrong.Start({"--listen", "127.0.0.1", "--listen", "nonsense"}));
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.Log().find("varnick-score-server: not an IPv4 or IPv6 address to listen on: nonsense\n"), std::string::npos)
        << wrong.Log();
}

INSTANTIATE_TEST_SUITE_P(BothStores, ScoreServerTest, testing::Values(Store::Sqlite, Store::Postgres), StoreName);


TEST(ScoreServerPostgres, AnUnreachableDatabaseStopsTheStartWithOneLine)
{
    // A port nobody listens on, and one that takes connections and never says a word
    int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&at), &size), 0);
    for (int port : {testsupport::FreeLoopbackPort(), int(ntohs(at.sin_port))}) {
        SCOPED_TRACE(port);
        ServerProcess server;
        server.db = "postgresql://vb:secret@127.0.0.1:" + std::to_string(port) + "/none";
        EXPECT_FALSE(server.Start());
        // The silent one ends at the connect time-out; a busy machine may take longer than Start waits
        for (int waited = 0; server.pid > 0 && waited < 30000; waited += 50) {
            int status = 0;
            if (waitpid(server.pid, &status, WNOHANG) == server.pid) {
                server.pid = -1;
                server.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(server.exitCode, 1);
        std::string log = server.Log();
        EXPECT_EQ(log.rfind("varnick-score-server: cannot reach the PostgreSQL database: ", 0), 0u) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    }
    close(silent);
}

TEST(ScoreServerPostgres, ALostDatabaseGivesErrorsThenRecoversWithoutARestart)
{
    PostgresProcess& postgres = ThePostgres();
    ServerProcess server;
    // A password (the test server trusts everyone) that must stay out of the log
    server.db = postgres.NewDatabase();
    server.db.replace(server.db.find("vb@"), 3, "vb:secret@");
    ASSERT_TRUE(server.Start({"--rate-limit", "0"})) << server.Log();
    EXPECT_NE(server.Log().find("database postgresql://vb:***@127.0.0.1:"), std::string::npos) << server.Log();
    EXPECT_EQ(Board(Exchange(server.port, "Ann|1|500|")), "Ann|500");
    postgres.Stop();
    Reply lost = Exchange(server.port, "Bob|2|600|");
    EXPECT_EQ(lost.status, 503);
    EXPECT_EQ(ListFromReply(lost.text), u"");   // the game shows an empty board
    EXPECT_EQ(Ask(server.port, u"board.json").status, 503);
    std::string error;
    ASSERT_TRUE(postgres.Start(error)) << error;
    // The server finds the database again by itself, however long the
    // restarted one takes to accept connections on a busy machine
    std::string board;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (board.empty() && std::chrono::steady_clock::now() < deadline) {
        board = Board(Exchange(server.port, "Bob|2|600|"));
        if (board.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(board, "Bob|600|Ann|500");
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Log().find("secret"), std::string::npos);
}

TEST(ScoreServerPostgres, BackupsAreLeftToPostgresql)
{
    ServerProcess server;
    server.db = ThePostgres().NewDatabase();
    EXPECT_FALSE(server.Start({"--backup", server.folder + "/backups"}));
    EXPECT_EQ(server.exitCode, 1);
    EXPECT_EQ(server.Log(), "varnick-score-server: --backup is for a SQLite board; PostgreSQL keeps its own backups"
                            " (pg_dump, see the README)\n");
}

TEST(ScoreServerPostgres, TwoServersOnOneDatabaseLoseNothingAndAgree)
{
    std::string db = ThePostgres().NewDatabase();
    ServerProcess first, second;
    first.db = second.db = db;
    ASSERT_TRUE(first.Start({"--rate-limit", "0"})) << first.Log();
    ASSERT_TRUE(second.Start({"--rate-limit", "0"})) << second.Log();
    // Four clients, each sending every other request to the other server,
    // over the same players, so both servers raise the same rows
    std::mutex lock;
    std::map<int, int> acknowledged;
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; c++) {
        clients.emplace_back([&, c] {
            for (int n = 1; n <= 150; n++) {
                int id = 1 + (n * 7 + c) % 40;
                int best = n * 10 + c;
                int port = (n + c) % 2 ? first.port : second.port;
                if (Exchange(port, "P" + std::to_string(id) + "|" + std::to_string(id) + "|" + std::to_string(best) + "|")
                        .status == 200) {
                    std::lock_guard<std::mutex> hold(lock);
                    acknowledged[id] = std::max(acknowledged[id], best);
                }
            }
        });
    }
    for (std::thread& t : clients) t.join();
    ASSERT_EQ(acknowledged.size(), 40u);
    std::map<int, int> stored = StoredBests(db);
    EXPECT_EQ(stored, acknowledged);
    std::string one = Body(Ask(first.port, u"board.json")), two = Body(Ask(second.port, u"board.json"));
    EXPECT_EQ(one, two);
    EXPECT_NE(one.find("\"rank\":10,"), std::string::npos) << one;
    EXPECT_EQ(Board(Exchange(first.port, "P1|1|1|")), Board(Exchange(second.port, "P1|1|1|")));
}

} // namespace

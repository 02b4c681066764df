// The score server behind Debian's nginx, started on loopback with the site
// configuration shipped in server/, as an operator would run them.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "scores/exchange.h"
#include "tests/server/raw_client.h"
#include "tests/server/server_client.h"
#include "tests/server/server_process.h"

using namespace testsupport;

namespace {

// Replaces every `from` in the text; how many there were
int ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    int n = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()), n++)
        text.replace(at, from.size(), to);
    return n;
}

// nginx in the foreground, one process, everything it writes in a folder of its own
class NginxProcess {
public:
    NginxProcess()
    {
        char pattern[] = "/tmp/vb-nginx-XXXXXX";
        if (mkdtemp(pattern)) folder = pattern;
    }
    ~NginxProcess()
    {
        Stop();
        if (folder.rfind("/tmp/vb-nginx-", 0) == 0) std::system(("rm -rf '" + folder + "'").c_str());
    }

    // The shipped site with its ports pointed at this test's; false with the reason
    bool Start(int scorePort, std::string& error)
    {
        std::string site = ReadWholeFile(std::string(VB_SOURCE_DIR) + "/server/nginx-varnick-scores.conf");
        port = FreeLoopbackPort();
        if (ReplaceAll(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(port) + ";") != 1 ||
            ReplaceAll(site, "listen [::]:80;", "listen [::1]:" + std::to_string(port) + ";") != 1 ||
            ReplaceAll(site, "server 127.0.0.1:8080;", "server 127.0.0.1:" + std::to_string(scorePort) + ";") != 1) {
            error = "the shipped configuration no longer has the listen and upstream lines this test points elsewhere";
            return false;
        }
        std::ofstream(folder + "/varnick-scores.conf") << site;
        std::ofstream(folder + "/nginx.conf")
            << "daemon off;\nmaster_process off;\npid " << folder << "/nginx.pid;\nerror_log " << folder
            << "/error.log info;\nevents { worker_connections 512; }\nhttp {\n  access_log " << folder
            << "/access.log;\n  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder
            << "/proxy;\n  fastcgi_temp_path " << folder << "/fastcgi;\n  uwsgi_temp_path " << folder
            << "/uwsgi;\n  scgi_temp_path " << folder << "/scgi;\n  include " << folder << "/varnick-scores.conf;\n}\n";
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);   // no nginx left behind by a test that dies
            std::string prefix = folder + "/", conf = folder + "/nginx.conf", log = folder + "/error.log";
            execl(VB_NGINX, VB_NGINX, "-p", prefix.c_str(), "-c", conf.c_str(), "-e", log.c_str(), (char*)nullptr);
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                error = "nginx ended: " + ReadWholeFile(folder + "/error.log");
                return false;
            }
            int fd = Connect(port);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        error = "nginx did not take connections within 20 s: " + ReadWholeFile(folder + "/error.log");
        return false;
    }
    void Stop()
    {
        if (pid <= 0) return;
        kill(pid, SIGQUIT);
        for (int waited = 0; waited < 10000 && waitpid(pid, nullptr, WNOHANG) == 0; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    std::string folder;
    int port = 0;
    pid_t pid = -1;
};

class ServerBehindNginx : public testing::Test {
protected:
    void StartBoth(std::vector<std::string> serverArgs)
    {
        ASSERT_NE(std::string(VB_NGINX), "") << "nginx was not found when building: apt-get install nginx";
        serverArgs.insert(serverArgs.end(), {"--trusted-proxy", "127.0.0.1"});
        ASSERT_TRUE(server.Start(serverArgs)) << server.Log();
        std::string error;
        ASSERT_TRUE(nginx.Start(server.port, error)) << error;
    }
    ServerProcess server;
    NginxProcess nginx;
};

// A request sent as the game sends one: the connection stays open both ways until the reply ends
RawReply AsTheGame(int port, const std::string& bytes, const std::string& from)
{
    return SendRaw(port, bytes, from.c_str(), "127.0.0.1", false);
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST_F(ServerBehindNginx, NinetyPlayersFromNinetyAddressesAreAllAnswered)
{
    StartBoth({});   // the default rate limits, as deployed
    int answered = 0;
    for (int i = 0; i < 90; i++) {
        std::string from = "127.0.0." + std::to_string(2 + i), id = std::to_string(1 + i);
        // The game's request, bare LF line ends and all, then the page and the JSON
        RawReply exchange = AsTheGame(nginx.port, GameRequest("P" + id + "|" + id + "|" + id + "0|", "scores.example.org"), from);
        answered += exchange.status == 200 && !BoardIn(exchange).empty();
        answered += AsTheGame(nginx.port, GetRequest("/"), from).status == 200;
        answered += AsTheGame(nginx.port, GetRequest("/board.json"), from).status == 200;
        if (i == 0) {
            EXPECT_EQ(Header(exchange, "Cache-Control"), "no-store");
        }
    }
    EXPECT_EQ(answered, 270);
    // The game's own client through nginx
    EXPECT_EQ(engine::ToBytes(scores::ExchangeScoresWith(u"127.0.0.1", nginx.port, u"Zed|999|5000|")).substr(0, 9),
              "Zed|5000|");
    EXPECT_EQ(server.Stop(), 0);
    // Each player is known by the address nginx saw
    std::string log = server.Log();
    for (int i = 0; i < 90; i++)
        EXPECT_EQ(Count(log, " 127.0.0." + std::to_string(2 + i) + " /zuscoreme.php 200 "), 1) << i << "\n" << log;
}

TEST_F(ServerBehindNginx, AForgedForwardedForChangesNothing)
{
    StartBoth({"--rate-limit", "3"});
    // Straight to the server from an address it does not trust: the header
    // is not believed, and each request draws on that address's own budget
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(SendRaw(server.port, "GET /" + engine::ToBytes(scores::ExchangePath(U("Eve|66|6|"))) +
                                           " HTTP/1.0\r\nX-Forwarded-For: 203.0.113." + std::to_string(i) + "\r\n\r\n",
                          "127.0.0.200").status, i < 3 ? 200 : 429);
    // Through nginx, which replaces whatever the client said
    for (int i = 0; i < 4; i++) {
        RawReply r = AsTheGame(nginx.port, "GET /" + engine::ToBytes(scores::ExchangePath(U("Mal|77|7|"))) +
                                               " HTTP/1.0\r\nX-Forwarded-For: 198.51.100." + std::to_string(i) + "\r\n\r\n",
                               "127.0.0.201");
        EXPECT_EQ(r.status, i < 3 ? 200 : 429);
        if (i == 3) {
            EXPECT_NE(Header(r, "Retry-After"), "-");
        }
    }
    EXPECT_EQ(server.Stop(), 0);
    std::string log = server.Log();
    EXPECT_EQ(Count(log, " 127.0.0.200 /zuscoreme.php 200 player 66 "), 3) << log;
    EXPECT_EQ(Count(log, " 127.0.0.201 /zuscoreme.php 200 player 77 "), 3) << log;
    EXPECT_EQ(log.find("203.0.113."), std::string::npos) << log;
    EXPECT_EQ(log.find("198.51.100."), std::string::npos) << log;
}

} // namespace

// The real binary exchanging scores with the real server on loopback: a
// right-button hold on the title brings the board into the save file, and a
// stopped server leaves an empty board without stalling the game.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "scores/exchange.h"
#include "scores/save_file.h"
#include "tests/scores/hostile_server.h"
#include "tests/server/server_process.h"
#include "tests/support/game_window.h"
#include "tests/support/private_network.h"
#include "tests/support/process.h"
#include "tests/support/x11_screen.h"

using namespace testsupport;

namespace {

// The game's score port is fixed: a network of our own keeps other servers
// on this machine out of the test, and ours out of theirs
testing::Environment* const kNetwork = testing::AddGlobalTestEnvironment(PrivateNetworkEnvironment());

bool ServerIsLocal()
{
    std::string host = VB_SCORE_HOST;
    return host == "localhost" || host == "127.0.0.1";
}

std::u16string SavedBoard(const std::string& folder)
{
    scores::PersistentValues values;
    values.scoreBoardText = u"(not read)";
    scores::ReadSaveFile(values, [] { return 1; }, folder + "/system/m013/ironing.hat");
    return values.scoreBoardText;
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Holds the right button on the title until the saved board becomes want
// (the exchange writes the save file when it ends)
bool HoldRightUntilBoard(GameWindow& game, const std::string& folder, const std::u16string& want)
{
    FocusGame(game);
    RunCommand("xdotool mousemove --window " + game.id + " 400 300");
    return HoldButtonUntil(3, "the exchanged board in the save file", [&] { return SavedBoard(folder) == want; });
}

struct Game {
    std::string folder;
    GameWindow window;
    ~Game()
    {
        Kill(window.process);
        RemoveFolder(folder);
    }
};

bool StartGame(Game& game, const std::u16string& oldBoard)
{
    game.folder = CopyStageFolder();
    scores::PersistentValues start;
    start.playerName = u"Alice";
    start.bestScore = 300;
    start.playerId = 4242;
    start.scoreBoardText = oldBoard;
    scores::WriteSaveFile(start, game.folder + "/system/m013/ironing.hat");
    return StartGame(game.window, game.folder + "/varnick-bozzle");
}

// White text pixels in the name column of board row 1 to 10; the backdrop
// behind has no pure white
std::vector<int> BoardRowInk(GameWindow& game, const std::string& shotName)
{
    std::vector<int> ink;
    Picture shot;
    if (!GrabPicture(game, shot)) return ink;
    for (int row = 1; row <= 10; ++row) {
        int white = 0;
        for (int y = 340 + 20 * row; y < 360 + 20 * row; ++y)
            for (int x = 450; x < 640; ++x) {
                Rgb p = shot.At(x, y);
                white += p.r > 245 && p.g > 245 && p.b > 245;
            }
        ink.push_back(white);
    }
    SaveScreenShot(shot.screen, "/tmp/vb-board-" + shotName + ".png");
    return ink;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ScoreBoard, ARightButtonHoldBringsTheServersBoard)
{
    if (!ServerIsLocal()) GTEST_SKIP() << "the game is built for a score server on " << VB_SCORE_HOST;
    ServerProcess server;
    ASSERT_TRUE(server.Start({"--rate-limit", "0"}, VB_SCORE_PORT)) << server.Log();
    // Two players already on the board, one above and one below
    ASSERT_EQ(scores::ExchangeScoresWith(u"127.0.0.1", server.port, u"Ann|1|900|"), u"Ann|900");
    ASSERT_EQ(scores::ExchangeScoresWith(u"127.0.0.1", server.port, u"Bob|2|100|"), u"Ann|900|Bob|100");

    Game game;
    ASSERT_TRUE(StartGame(game, u"Old|1"));
    std::vector<int> before = BoardRowInk(game.window, "before");
    EXPECT_TRUE(HoldRightUntilBoard(game.window, game.folder, u"Ann|900|Alice|300|Bob|100"))
        << "saved board: " << Narrow(SavedBoard(game.folder)) << "\n" << server.Log();
    // The rows show the new board from the next frame on: rows 2 and 3 held
    // end markers and now hold names; row 5 holds an end marker before and after
    ASSERT_TRUE(WaitForFrames(game.window, 2));
    std::vector<int> after = BoardRowInk(game.window, "after");
    ASSERT_EQ(before.size(), 10u);
    ASSERT_EQ(after.size(), 10u);
    EXPECT_NE(before[1], after[1]);
    EXPECT_NE(before[2], after[2]);
    EXPECT_NEAR(before[4], after[4], before[4] / 20 + 2);
    EXPECT_GT(after[4], 0);
    // Holding again in the same title visit exchanges nothing more: two more
    // holds, each over frames the title draws
    for (int hold = 0; hold < 2; ++hold) {
        RunCommand("xdotool mousedown 3");
        EXPECT_TRUE(WaitForFrames(game.window, 5));
        RunCommand("xdotool mouseup 3");
        EXPECT_TRUE(WaitForFrames(game.window, 2));
    }
    EXPECT_EQ(QuitFromTitle(game.window), 0) << game.window.process.stderrText;
    std::string log = server.Log();
    std::string line = "/zuscoreme.php 200 player 4242 best 300";
    std::size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

// Servers that cannot give a board: the exchange ends by itself (the game
// gives each step about 3 s, 9 s in all) with an empty board, and the game
// answers Escape again. How long it took is printed; the client's own bound
// is measured in process by the hostile-server test.
void ExpectAnEmptyBoardAndAResponsiveGame(const char* server)
{
    Game game;
    ASSERT_TRUE(StartGame(game, u"Old|1"));
    const auto held = std::chrono::steady_clock::now();
    EXPECT_TRUE(HoldRightUntilBoard(game.window, game.folder, u""));
    const double exchanged = SecondsSince(held);
    EXPECT_EQ(QuitFromTitle(game.window), 0) << game.window.process.stderrText;
    EXPECT_EQ(SavedBoard(game.folder), u"");
    std::printf("%s: the exchange ended after %.2f s, and the game ended on Escape %.2f s after the hold\n", server,
                exchanged, SecondsSince(held));
}

TEST(ScoreBoard, AStoppedServerLeavesAnEmptyBoardAndAResponsiveGame)
{
    if (!ServerIsLocal()) GTEST_SKIP() << "the game is built for a score server on " << VB_SCORE_HOST;
    ExpectAnEmptyBoardAndAResponsiveGame("no server");
}

// A server that takes connections and never answers them
TEST(ScoreBoard, AServerThatNeverAnswersOnlyHoldsTheGameForTheBound)
{
    if (!ServerIsLocal()) GTEST_SKIP() << "the game is built for a score server on " << VB_SCORE_HOST;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(VB_SCORE_PORT);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 8), 0);   // the kernel completes the connect; nobody reads
    ExpectAnEmptyBoardAndAResponsiveGame("a silent server");
    close(listener);
}

// Every way a server can misbehave: from the right-button hold that reaches
// it, the game answers Escape again and keeps an empty board
class HostileBoard : public testing::TestWithParam<Hostility> {};

TEST_P(HostileBoard, TheGameAnswersAgainWithAnEmptyBoard)
{
    if (!ServerIsLocal()) GTEST_SKIP() << "the game is built for a score server on " << VB_SCORE_HOST;
    HostileServer server(GetParam(), VB_SCORE_PORT);
    ASSERT_TRUE(server.Listening());
    ExpectAnEmptyBoardAndAResponsiveGame(HostilityName(GetParam()));
    EXPECT_GT(server.Connections(), 0) << "the game never reached the server";
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileBoard, testing::ValuesIn(AllHostilities()),
                         [](const testing::TestParamInfo<Hostility>& info) { return HostilityName(info.param); });

} // namespace

// A verified best end to end: the real binary plays a run (xdotool, as a
// person would), keeps it as its best, and a right-button hold on the title
// sends it, signed, to the real server on the game's own port before the
// exchange; the board shows the name and the best as verified, and the run
// downloaded from the board replays to the same total with run_replay.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "engine/runtime/ustring.h"
#include "scores/run_file.h"
#include "scores/save_file.h"
#include "tests/server/raw_client.h"
#include "tests/server/server_process.h"
#include "tests/support/game_window.h"
#include "tests/support/private_network.h"
#include "tests/support/process.h"

using namespace testsupport;

namespace {

// The game's score port is fixed: a network of our own keeps other servers
// on this machine out of the test, and ours out of theirs
testing::Environment* const kNetwork = testing::AddGlobalTestEnvironment(PrivateNetworkEnvironment());

struct Saved {
    std::u16string board;
    int best = -1;
};

Saved ReadSaved(const std::string& folder)
{
    scores::PersistentValues values;
    values.scoreBoardText = u"(not read)";
    scores::ReadSaveFile(values, [] { return 1; }, folder + "/system/m013/ironing.hat");
    return {values.scoreBoardText, values.bestScore};
}

// Without root the test stays on the machine's network, where a test of
// another checkout may hold the port now
std::string PortTakenMessage(const ServerProcess& server)
{
    std::string log = server.Log();
    if (log.find("in use") == std::string::npos) return "";
    return "port " + std::to_string(VB_SCORE_PORT) +
           " (the game's built-in score port) is held by another process on this machine, likely another"
           " checkout's test or an installed server: interference, not a fault of this build. Server log: " + log;
}

TEST(VerifiedBoard, APlayedRunIsSentSignedAndShowsVerifiedAndItsDownloadReplaysToTheSameTotal)
{
    std::string host = VB_SCORE_HOST;
    if (host != "localhost" && host != "127.0.0.1") GTEST_SKIP() << "the game is built for a score server on " << host;
    ServerProcess server;
    const std::string art = std::string(VB_STAGE_DIR) + "/system/m013";
    if (!server.Start({"--verified", "--rate-limit", "0", "--art", art}, VB_SCORE_PORT)) {
        std::string taken = PortTakenMessage(server);
        FAIL() << (taken.empty() ? "the server did not start: " + server.Log() : taken);
    }

    std::string folder = CopyStageFolder();
    scores::PersistentValues start;
    start.playerName = u"Vera";
    start.playerId = 5151;
    start.musicOn = 0;
    scores::WriteSaveFile(start, folder + "/system/m013/ironing.hat");
    GameWindow game;
    ASSERT_TRUE(StartGame(game, folder + "/varnick-bozzle"));
    RunCommand("xdotool mousemove --window " + game.id + " 400 150");

    // A run: two objects jumped or ducked under, then Escape
    PlayRunFromTitle(game, 2);
    ASSERT_TRUE(WaitForPicture(game, "the title after the tally", TitleShown));
    const std::string bestRun = folder + "/system/m013/best.vbrun";
    ASSERT_TRUE(WaitUntil("the new best and its run beside the save", [&] {
        return ReadSaved(folder).best > 0 && !FileBytes(bestRun).empty();
    }));
    const int best = ReadSaved(folder).best;

    // The hold: the upload, then the exchange, whose board lands in the save
    const std::u16string board = u"Vera|" + engine::ToText(std::to_string(best));
    FocusGame(game);
    EXPECT_TRUE(HoldButtonUntil(3, "the board with the verified best in the save", [&] {
        return ReadSaved(folder).board == board;
    })) << engine::ToBytes(ReadSaved(folder).board) << "\n" << server.Log();
    EXPECT_EQ(QuitFromTitle(game), 0) << game.process.stderrText;

    std::string json = Body(SendRaw(server.port, GetRequest("/board.json")));
    EXPECT_NE(json.find("\"name\":\"Vera\",\"best\":" + std::to_string(best) + ",\"verified\":true"), std::string::npos)
        << json << "\n" << server.Log();
    EXPECT_NE(server.Log().find("/runs 200 player 5151 verified best " + std::to_string(best)), std::string::npos)
        << server.Log();
    // Anyone can check it: the run of rank 1, replayed by the tool
    std::string run = Body(SendRaw(server.port, GetRequest("/runs/1")));
    EXPECT_EQ(run, FileBytes(bestRun));
    const std::string downloaded = folder + "/rank-1.vbrun";
    std::ofstream(downloaded, std::ios::binary) << run;
    std::string out = folder + "/replay.txt";
    int code = std::system((std::string(VB_RUN_REPLAY) + " '" + downloaded + "' --art '" + art + "' > '" + out + "' 2>&1").c_str());
    std::string printed = FileBytes(out);
    EXPECT_EQ(code, 0) << printed;
    std::smatch total;
    std::string replayedLine = printed.substr(printed.find("replayed"));
    ASSERT_TRUE(std::regex_search(replayedLine, total, std::regex("total (\\d+)"))) << printed;
    EXPECT_EQ(std::stoi(total[1]), best) << printed;
    Kill(game.process);
    RemoveFolder(folder);
}

} // namespace

// The real binary under Xvfb: its window, quitting, and displays it cannot use.
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/game_window.h"
#include "tests/support/process.h"
#include "tests/support/x11_close.h"
#include "tests/support/x11_screen.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

const char* kTitle = "Orvo's Pollux Framework";

int CountLines(const std::string& text)
{
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

class GameFolder : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = CopyStageFolder();
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override
    {
        Kill(game_.process);
        RemoveFolder(folder_);
    }
    std::string Binary() const { return folder_ + "/varnick-bozzle"; }

    std::string folder_;
    GameWindow game_;
};

TEST_F(GameFolder, OpensItsWindowFromAnotherFolderAndQuitsWithEscape)
{
    ASSERT_TRUE(StartGame(game_, Binary()));
    std::string info = RunCommand("xwininfo -id " + game_.id);
    EXPECT_NE(info.find("Width: 800"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 600"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left X:  32"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  32"), std::string::npos) << info;
    EXPECT_NE(info.find(kTitle), std::string::npos) << info;

    EXPECT_EQ(QuitFromTitle(game_), 0) << game_.process.stderrText;
}

// Task bars and window switchers show the game's icon, on its first window
// and on the one the display is rebuilt in when the renderer changes
TEST_F(GameFolder, EveryWindowOfTheGameCarriesItsIcon)
{
    ASSERT_TRUE(StartGame(game_, Binary()));
    auto iconOf = [](const std::string& window) { return RunCommand("xprop -id " + window + " _NET_WM_ICON"); };
    const std::string icon = iconOf(game_.id);
    // xprop draws the icon it finds as text under this line
    EXPECT_NE(icon.find("Icon (64 x 64):"), std::string::npos) << icon.substr(0, 200);
    const std::string first = game_.id;
    FocusGame(game_);
    ASSERT_TRUE(HoldKeyUntil("F3", "the display rebuilt in a new window", [&] {
        game_.id = FindGameWindow();
        return !game_.id.empty() && game_.id != first;
    }));
    ASSERT_TRUE(WaitForTitle(game_));
    EXPECT_EQ(iconOf(game_.id), icon);
    EXPECT_EQ(QuitFromTitle(game_), 0) << game_.process.stderrText;
}

// The title reads Escape's held state once a frame. A press that begins and
// ends between two frames is never seen held, so it cannot quit: a test
// tapping Escape for a fixed time misses its quit whenever a frame takes
// longer than the tap (a slow machine). The game, frozen, stands in for that
// long frame; held until the game ends, Escape quits every time.
TEST_F(GameFolder, EscapeQuitsWhenHeldUntilAFrameSeesItAndATapBetweenFramesIsNotSeen)
{
    ASSERT_TRUE(StartGame(game_, Binary()));
    ASSERT_TRUE(WaitForFrames(game_, 2));
    kill(game_.process.pid, SIGSTOP);
    RunCommand("xdotool keydown Escape keyup Escape");
    kill(game_.process.pid, SIGCONT);
    ASSERT_TRUE(WaitForFrames(game_, 3));
    EXPECT_EQ(WaitExit(game_.process, 0, false), -1) << "a tap between two frames quit the game";

    kill(game_.process.pid, SIGSTOP);
    KeyDown("Escape");
    kill(game_.process.pid, SIGCONT);
    const bool ended = WaitUntil("the game to end on Escape held", [&] { return ProcessGone(game_.process.pid); });
    if (!ended) ReportHang(game_.process.pid, game_.id);
    KeyUp("Escape");
    EXPECT_EQ(WaitExit(game_.process, ended ? kPatientMillis : 0), ended ? 0 : -1) << game_.process.stderrText;
}

TEST_F(GameFolder, TheCloseButtonDoesNotEndTheGame)
{
    ASSERT_TRUE(StartGame(game_, Binary()));
    ASSERT_TRUE(SendCloseRequest(game_.id));
    // The game goes on drawing frames after the request, and still ends
    // through its own key
    EXPECT_TRUE(WaitForFrames(game_, 10));
    EXPECT_EQ(WaitExit(game_.process, 0, false), -1) << "the game ended on a close request: " << game_.process.stderrText;
    EXPECT_EQ(QuitFromTitle(game_), 0) << game_.process.stderrText;
}

TEST_F(GameFolder, ADisplayThatCannotBeReachedStopsWithOneLine)
{
    // A runtime folder keeps the desktop libraries from adding lines of their own
    ASSERT_TRUE(Spawn({Binary()}, "/", game_.process, {"DISPLAY=:59999", "XDG_RUNTIME_DIR=/tmp"}));
    EXPECT_EQ(WaitExit(game_.process, kPatientMillis), 1);
    EXPECT_EQ(CountLines(game_.process.stderrText), 1) << game_.process.stderrText;
    EXPECT_NE(game_.process.stderrText.find("display"), std::string::npos) << game_.process.stderrText;
}

TEST_F(GameFolder, AnXServerWithoutOpenGLStopsWithOneLine)
{
    std::string display = std::getenv("DISPLAY");
    XServer noGl;
    std::string error;
    ASSERT_TRUE(StartXvfb(1024, 768, 24, noGl, error, {"-extension", "GLX"})) << error;
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(Spawn({Binary()}, "/", game_.process, {"DISPLAY=" + noGl.name}));
    int code = WaitExit(game_.process, kPatientMillis);
    StopXvfb(noGl);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(CountLines(game_.process.stderrText), 1) << game_.process.stderrText;
    EXPECT_NE(game_.process.stderrText.find("display"), std::string::npos) << game_.process.stderrText;
}

// Every art file the game needs: missing or damaged, the game stops with one
// line naming it. The art check reads the two sheets before the display
// opens; the other files load after it, so their error also shows in a
// message box, which the test dismisses with Return.
// The box may take a moment to appear after the game has printed its line
std::string MessageBoxWindow()
{
    std::string box;
    WaitUntil("the error message box", [&] { return !(box = ErrorBoxWindow(kTitle)).empty(); });
    return box;
}

TEST_F(GameFolder, MissingOrDamagedArtStopsTheGameWithOneLineNamingTheFile)
{
    const struct {
        const char* file;
        const char* damage;   // shell command run in system/m013
        const char* message;
        bool messageBox;
    } cases[] = {
        {"varnicka.png", "rm varnicka.png", "Unable to open system/m013/varnicka.png", false},
        {"gfx.png", "head -c 16000 gfx.png > g && mv g gfx.png",
         "Unable to read the first 17000 bytes of system/m013/gfx.png", false},
        {"bar.png", "rm bar.png", "Unable to load system/m013/bar.png", true},
        {"particles.png", "echo not a picture > particles.png", "Unable to load system/m013/particles.png", true},
        {"clasict1.ttf", "rm clasict1.ttf", "Unable to load system/m013/clasict1.ttf", true},
        {"circulate brk.ttf", "head -c 100 'circulate brk.ttf' > f && mv f 'circulate brk.ttf'",
         "Unable to load system/m013/circulate brk.ttf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string folder = CopyStageFolder();
        RunCommand("cd '" + folder + "/system/m013' && " + c.damage);
        Child game;
        ASSERT_TRUE(Spawn({folder + "/varnick-bozzle"}, "/", game));
        if (c.messageBox) {
            std::string box = MessageBoxWindow();
            RunCommand("xdotool windowfocus --sync " + box + " && xdotool key Return");
        }
        EXPECT_EQ(WaitExit(game, kPatientMillis), 1);
        EXPECT_EQ(game.stderrText, std::string("varnick-bozzle: ") + c.message + "\n");
        RemoveFolder(folder);
    }
}

} // namespace

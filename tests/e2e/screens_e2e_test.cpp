// The real binary through its screens, as a player drives it: the title, a
// run started by a click and ended by Escape, the tally, the title again and
// quitting. Bare Xvfb and under a window manager; screenshots are kept in
// the build folder (e2e-shots) for looking at.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scores/save_file.h"
#include "tests/support/game_window.h"
#include "tests/support/process.h"
#include "tests/support/x11_screen.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

std::string ShotFolder()
{
    std::string folder = std::string(VB_STAGE_DIR) + "/../e2e-shots";
    mkdir(folder.c_str(), 0755);
    return folder;
}

bool FileExists(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

enum class Desktop { Bare, Openbox };

class Screens : public testing::TestWithParam<Desktop> {
protected:
    void SetUp() override
    {
        folder_ = CopyStageFolder();
        ASSERT_FALSE(folder_.empty());
        if (GetParam() == Desktop::Openbox) { ASSERT_TRUE(StartWindowManager(manager_)); }
    }
    void TearDown() override
    {
        Kill(game_.process);
        Kill(manager_);
        RemoveFolder(folder_);
    }
    std::string Name(const char* what) const
    {
        return std::string(what) + (GetParam() == Desktop::Openbox ? "-openbox" : "-bare");
    }
    // Waits for the picture to show what; the last picture looked at is kept
    // in e2e-shots for a person to look at
    bool ShowsUntil(const char* what, const std::function<bool(const Picture&)>& holds, Picture& shot)
    {
        bool shown = WaitUntil(std::string("the ") + what, [&] { return GrabPicture(game_, shot) && holds(shot); });
        SaveScreenShot(shot.screen, ShotFolder() + "/" + Name(what) + ".png");
        return shown;
    }

    std::string folder_;
    GameWindow game_;
    Child manager_;
};

// The tally has no backdrop: its right edge is black
bool TallyTextShown(const Picture& p) { return p.WhiteIn(650, 0, 800, 20) == 0 && p.At(780, 300).r < 8 && p.WhiteIn(200, 370, 600, 480) > 100; }

TEST_P(Screens, TitleRunTallyTitleAndQuit)
{
    ASSERT_TRUE(StartGame(game_, folder_ + "/varnick-bozzle"));
    // Entering the title writes the save file
    EXPECT_TRUE(FileExists(folder_ + "/system/m013/ironing.hat"));
    RunCommand("xdotool mousemove --window " + game_.id + " 400 330");

    Picture shot;
    ASSERT_TRUE(ShowsUntil("title", [](const Picture& p) { return TitleShown(p) && p.WhiteIn(450, 360, 630, 560) > 20; },
                           shot));
    const struct {
        const char* what;
        int x0, y0, x1, y1;
    } titleParts[] = {
        {"Varnick", 250, 70, 450, 130},  {"Bozzle", 350, 120, 550, 180}, {"Shoot to start", 200, 170, 600, 230},
        {"help lines", 280, 228, 520, 272}, {"name caption", 100, 368, 300, 392}, {"name row", 120, 390, 280, 412},
        {"score caption", 110, 448, 290, 472}, {"score row", 130, 470, 270, 492},
        {"board names", 450, 360, 630, 560}, {"board scores", 650, 360, 790, 560},
        {"board captions", 540, 308, 760, 352}, {"labels", 0, 0, 200, 30},
    };
    for (const auto& p : titleParts) EXPECT_GT(shot.WhiteIn(p.x0, p.y0, p.x1, p.y1), 20) << p.what;

    // A click starts a run: no text is drawn during it, only the crosshair.
    // Birds fly at 250 and below, the player and the objects on the ground
    RunCommand("xdotool click 1");
    ASSERT_TRUE(ShowsUntil("run", [](const Picture& p) {
        return p.WhiteIn(0, 0, 800, 220) == 0 && p.WhiteIn(380, 300, 420, 360) > 0;
    }, shot));

    // Escape, held until the run has ended, leads to the tally, which counts
    // its three lines of 0 up
    ASSERT_TRUE(HoldKeyUntil("Escape", "the tally after Escape", [&] {
        return GrabPicture(game_, shot) && TallyTextShown(shot);
    }));
    ASSERT_TRUE(ShowsUntil("tally", [](const Picture& p) { return TallyTextShown(p) && p.WhiteIn(200, 545, 600, 598) > 50; },
                           shot));
    const struct {
        const char* what;
        int x0, y0, x1, y1;
    } tallyParts[] = {
        {"Score", 300, 5, 500, 55},      {"Birds Shot", 200, 75, 600, 125}, {"0 x 10 = 0", 200, 125, 600, 175},
        {"- Birds Missed", 150, 225, 650, 275}, {"0 x 5 = 0", 200, 275, 600, 325},
        {"Total", 300, 495, 500, 545}, {"00000000", 200, 545, 600, 598},
    };
    for (const auto& p : tallyParts) EXPECT_GT(shot.WhiteIn(p.x0, p.y0, p.x1, p.y1), 50) << p.what;
    // The tally has no backdrop
    EXPECT_EQ(shot.WhiteIn(650, 0, 800, 20), 0);

    // ...and returns to the title, from which Escape quits
    ASSERT_TRUE(ShowsUntil("title-again", TitleShown, shot));
    EXPECT_EQ(QuitFromTitle(game_), 0) << game_.process.stderrText;
    EXPECT_TRUE(FileExists(folder_ + "/system/m013/ironing.hat"));
}

// On a screen that has the 800 x 600 mode, F1 takes the window to full
// screen over the whole screen, and F1 again brings it back
class FullScreen : public Screens {
protected:
    void SetUp() override
    {
        shared_ = std::getenv("DISPLAY");
        std::string error;
        ASSERT_TRUE(StartXvfb(800, 600, 24, screen_, error)) << error;
        Screens::SetUp();
    }
    void TearDown() override
    {
        Screens::TearDown();
        StopXvfb(screen_);
        setenv("DISPLAY", shared_.c_str(), 1);
    }
    // The game's window (the rebuilt display may be a new one with the same
    // title) at x, y, 800 x 600, showing the title
    bool TitleAt(int x, int y)
    {
        Picture shot;
        WindowGeometry at;
        return GrabPicture(game_, shot) && WindowOnScreen(game_.id, at) && at.x == x && at.y == y &&
               at.width == 800 && at.height == 600 && TitleShown(shot);
    }
    // The title reads F1's held state, and the rebuild forgets it: F1 is held
    // until the window it was pressed in goes. Held on into the new window, the
    // key's repeats could pass for a new press there (the window system forgets
    // held keys with the window), as they would for a player holding it that long
    void PressF1()
    {
        const std::string pressedIn = game_.id;
        HoldKeyUntil("F1", "the display to be rebuilt", [&] {
            WindowGeometry at;
            return !WindowOnScreen(pressedIn, at) || !at.viewable;
        });
    }
    // The depth in the save file, which the title entry after the rebuild writes
    int SavedDepth()
    {
        scores::PersistentValues values;
        values.screenDepth = -1;
        scores::ReadSaveFile(values, [] { return 1; }, folder_ + "/system/m013/ironing.hat");
        return values.screenDepth;
    }

    std::string shared_;
    XServer screen_;
};

TEST_P(FullScreen, F1SwitchesToFullScreenAndBack)
{
    ASSERT_TRUE(StartGame(game_, folder_ + "/varnick-bozzle"));
    WindowGeometry windowed;
    ASSERT_TRUE(WindowOnScreen(game_.id, windowed));
    ASSERT_FALSE(windowed.x == 0 && windowed.y == 0);

    PressF1();
    EXPECT_TRUE(WaitUntil("the title in full screen", [&] { return TitleAt(0, 0); }));
    EXPECT_TRUE(WaitUntil("full screen in the save file", [&] { return SavedDepth() == 32; }));
    Picture shot;
    GrabPicture(game_, shot);
    SaveScreenShot(shot.screen, ShotFolder() + "/" + Name("fullscreen") + ".png");

    FocusGame(game_);
    PressF1();
    EXPECT_TRUE(WaitUntil("the title back in its window", [&] { return TitleAt(windowed.x, windowed.y); }));
    EXPECT_TRUE(WaitUntil("the window in the save file", [&] { return SavedDepth() == 0; }));
    EXPECT_EQ(QuitFromTitle(game_), 0) << game_.process.stderrText;
}

INSTANTIATE_TEST_SUITE_P(Desktops, FullScreen, testing::Values(Desktop::Bare, Desktop::Openbox),
                         [](const testing::TestParamInfo<Desktop>& info) {
                             return info.param == Desktop::Openbox ? "Openbox" : "Bare";
                         });

INSTANTIATE_TEST_SUITE_P(Desktops, Screens, testing::Values(Desktop::Bare, Desktop::Openbox),
                         [](const testing::TestParamInfo<Desktop>& info) {
                             return info.param == Desktop::Openbox ? "Openbox" : "Bare";
                         });

} // namespace

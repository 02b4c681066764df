// Full screen through the real binary, as a player starts it with full
// screen saved: on screens with and without an 800 x 600 mode, with and
// without a window manager, the picture must fill the screen.
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "scores/save_file.h"
#include "tests/support/game_window.h"
#include "tests/support/process.h"
#include "tests/support/x11_screen.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

struct Case {
    int width, height;
    bool windowManager;
    int renderer = 1;   // 0 OpenGL, 1 the 2D renderer
};

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
           (info.param.windowManager ? "_openbox" : "_bare") + (info.param.renderer ? "_2d" : "_opengl");
}

// The sun's core, drawn in 255, 200, 100 at (700, 60) of the picture
bool LooksLikeTheSun(Rgb p) { return p.r > 200 && p.g > 120 && p.b < 160; }
bool Black(Rgb p) { return p.r < 8 && p.g < 8 && p.b < 8; }

class FullScreen : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        outerDisplay_ = std::getenv("DISPLAY");
        std::string error;
        ASSERT_TRUE(StartXvfb(GetParam().width, GetParam().height, 24, server_, error)) << error;
        if (GetParam().windowManager) { ASSERT_TRUE(StartWindowManager(wm_)); }
        folder_ = CopyStageFolder();
        ASSERT_FALSE(folder_.empty());
        scores::PersistentValues values;
        values.playerId = 4711;
        values.screenDepth = 32;
        values.rendererChoice = GetParam().renderer;
        scores::WriteSaveFile(values, folder_ + "/system/m013/ironing.hat");
    }
    void TearDown() override
    {
        Kill(game_.process);
        Kill(wm_);
        StopXvfb(server_);
        setenv("DISPLAY", outerDisplay_.c_str(), 1);
        RemoveFolder(folder_);
    }

    std::string outerDisplay_;
    XServer server_;
    Child wm_;
    GameWindow game_;
    std::string folder_;
};

TEST_P(FullScreen, ThePictureFillsTheScreen)
{
    const Case c = GetParam();
    ASSERT_TRUE(StartGame(game_, folder_ + "/varnick-bozzle"));

    // A window manager may take a moment to honour the request
    Picture shot;
    WindowGeometry where;
    auto filled = [&] {
        return GrabPicture(game_, shot) && WindowOnScreen(game_.id, where) && where.width == c.width &&
               LooksLikeTheSun(shot.At(700, 60)) && !Black(shot.At(790, 590));
    };
    EXPECT_TRUE(WaitUntil("the picture to fill the screen", filled));
    SaveScreenShot(shot.screen, "/tmp/vb-fullscreen-" + CaseName({c, 0}) + ".png");

    EXPECT_EQ(where.x, 0);
    EXPECT_EQ(where.y, 0);
    EXPECT_EQ(where.width, c.width);
    EXPECT_EQ(where.height, c.height);
    // The whole 800 x 600 picture, scaled to the screen and centred
    const double scale = std::min(c.width / 800.0, c.height / 600.0);
    EXPECT_DOUBLE_EQ(shot.scale, scale);
    EXPECT_EQ(shot.left, int((c.width - 800 * scale) / 2));
    EXPECT_EQ(shot.top, int((c.height - 600 * scale) / 2));
    Rgb sun = shot.At(700, 60);
    EXPECT_TRUE(LooksLikeTheSun(sun)) << sun.r << " " << sun.g << " " << sun.b;
    // The picture's four corners are backdrop, not black
    for (auto [px, py] : {std::pair{4, 4}, {795, 4}, {4, 595}, {795, 595}})
        EXPECT_FALSE(Black(shot.At(px, py))) << "picture point " << px << ", " << py;
    EXPECT_EQ(QuitFromTitle(game_), 0) << game_.process.stderrText;
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreen,
                         testing::Values(Case{1024, 768, false}, Case{1024, 768, true}, Case{800, 600, false},
                                         Case{800, 600, true}, Case{1280, 720, false}, Case{1024, 768, false, 0},
                                         Case{1024, 768, true, 0}, Case{1280, 720, false, 0}),
                         CaseName);

} // namespace

// The game's own start-up and title frames on a real display.
#include <gtest/gtest.h>

#include "engine/display/display.h"
#include "engine/input/hook.h"
#include "engine/platform/platform.h"
#include "game/flow/game.h"
#include "tests/support/game_folder.h"

using namespace engine;

namespace {

int gFlips = 0;
void* CountFlip(int, void* data, void*)
{
    ++gFlips;
    return data;
}

TEST(FrameLoop, TheTitleScreenPresentsSixtyFramesASecond)
{
    game::Game g;
    game::Stage stage = game::Startup(g);
    while (stage != game::Stage::Title) stage = game::Step(g, stage);
    EXPECT_EQ(platform::AppTitle(), "Orvo's Pollux Framework");
    EXPECT_EQ(GraphicsWidth(), 800);
    EXPECT_EQ(GraphicsHeight(), 600);

    AddHook(FlipHook(), CountFlip, nullptr);
    gFlips = 0;
    std::uint32_t start = platform::SystemMillis();
    while (platform::SystemMillis() - start < 3000) ASSERT_EQ(game::TitleFrame(g), game::Stage::Title);
    RemoveHook(FlipHook(), CountFlip, nullptr);
    // Pacing never runs ahead of 60 a second. How far behind a busy 2-core
    // machine with a software renderer falls is for the benchmarks; this
    // only rules out a pacing that waits a whole extra frame (90 in 3 s)
    EXPECT_LE(gFlips, 186);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_GE(gFlips, 130);
#endif
    CloseGraphics();
}

} // namespace

int main(int argc, char** argv) { return testsupport::RunTestsInGameFolder(argc, argv); }

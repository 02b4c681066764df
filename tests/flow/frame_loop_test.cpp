// The game's own start-up and title frames on a real display, paced by a
// clock the test moves: how fast this machine draws is for the benchmarks,
// when the title presents is for this test.
#include <gtest/gtest.h>

#include "engine/display/display.h"
#include "engine/input/hook.h"
#include "engine/platform/platform.h"
#include "game/flow/game.h"
#include "tests/display/fake_clock.h"
#include "tests/support/game_folder.h"

using namespace engine;
using testsupport::FakeClock;

namespace {

// What a frame's drawing takes on the test's clock, spent just before it
// presents
int gWorkMillis = 0;
void* Work(int, void* data, void*)
{
    FakeClock::now += std::uint32_t(gWorkMillis);
    return data;
}

// The clock's time after each of `frames` title frames: when each presented
std::vector<std::uint32_t> TitleFrames(game::Game& g, int frames)
{
    std::vector<std::uint32_t> presented;
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(game::TitleFrame(g), game::Stage::Title);
        presented.push_back(FakeClock::now);
    }
    return presented;
}

TEST(FrameLoop, TheTitlePresentsSixtyFramesASecondNeverEarlyAndALateFrameAtOnce)
{
    game::Game g;
    game::Stage stage = game::Startup(g);
    while (stage != game::Stage::Title) stage = game::Step(g, stage);
    EXPECT_EQ(platform::AppTitle(), "Orvo's Pollux Framework");
    EXPECT_EQ(GraphicsWidth(), 800);
    EXPECT_EQ(GraphicsHeight(), 600);
    ASSERT_EQ(SoftSync(), 1) << "Xvfb has no retrace: the clock paces";

    FakeClock::Install();
    AddHook(FlipHook(), Work, nullptr);
    // The schedule began on the real clock; the first frame on the test's
    // clock is late by that measure, presents at once and starts it again
    gWorkMillis = 5;
    const std::uint32_t start = TitleFrames(g, 1).back();

    // Frames whose work fits: 16 or 17 ms apart, never sooner, never a whole
    // frame later, 60 in exactly a second
    std::vector<std::uint32_t> presented = TitleFrames(g, 60);
    std::uint32_t previous = start;
    for (std::uint32_t at : presented) {
        EXPECT_TRUE(at - previous == 16 || at - previous == 17) << "a frame " << at - previous << " ms after the last";
        previous = at;
    }
    EXPECT_EQ(presented.back() - start, 1000u);

    // A frame whose work takes 40 ms presents as soon as it is done, and the
    // next one a whole frame after that: missed time is not made up
    gWorkMillis = 40;
    std::uint32_t late = TitleFrames(g, 1).back();
    EXPECT_EQ(late - previous, 40u);
    gWorkMillis = 5;
    std::uint32_t next = TitleFrames(g, 1).back();
    EXPECT_TRUE(next - late == 16 || next - late == 17) << next - late;

    RemoveHook(FlipHook(), Work, nullptr);
    ResetDisplayClock();
    CloseGraphics();
}

} // namespace

int main(int argc, char** argv) { return testsupport::RunTestsInGameFolder(argc, argv); }

// The scrolling backdrop and the sun, drawn by the game on a real display.
#include <gtest/gtest.h>

#include "engine/display/display.h"
#include "engine/draw/canvas.h"
#include "engine/input/event.h"
#include "engine/input/input.h"
#include "game/flow/game.h"
#include "tests/support/game_folder.h"

using namespace engine;

namespace {

class Backdrop : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        game_ = new game::Game;
        game::Stage stage = game::Startup(*game_);
        while (stage != game::Stage::Title) stage = game::Step(*game_, stage);
    }
    static void TearDownTestSuite()
    {
        CloseGraphics();
        delete game_;
    }
    static void Frame()
    {
        Cls();
        game::ResetDrawState();
        game::StepBackdrop(*game_);
    }
    // The same frames with all but one pixel clipped away, so the software
    // rasterizer does not spend the test filling the screen
    static void ClippedFrames(int count)
    {
        SetViewport(0, 0, 1, 1);
        for (int i = 0; i < count; ++i) Frame();
        SetViewport(0, 0, 800, 600);
    }
    static inline game::Game* game_ = nullptr;
};

TEST_F(Backdrop, AfterTwoThousandFramesEveryRowIsBackWhereItStarted)
{
    game::Game& g = *game_;
    Frame();
    int start = g.backdrop.scrollPos;
    int offsets[25];
    for (int r = 0; r < 25; ++r) offsets[r] = game::BackdropRowOffset(start, r);
    // Below the sun the picture depends on the rows alone
    std::shared_ptr<TPixmap> before = GrabPixmap(0, 150, 800, 450);
    ClippedFrames(1999);
    Frame();
    EXPECT_EQ(g.backdrop.scrollPos, start);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(game::BackdropRowOffset(g.backdrop.scrollPos, r), offsets[r]) << r;
    std::shared_ptr<TPixmap> after = GrabPixmap(0, 150, 800, 450);
    int differing = 0;
    for (int y = 0; y < 450; ++y)
        for (int x = 0; x < 800; ++x) differing += before->ReadPixel(x, y) != after->ReadPixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(Backdrop, RowsScrollAtTheirOwnSpeedsAndWrapAt8000)
{
    const struct {
        int scroll, row, offset;
    } cases[] = {
        {4, 0, 0}, {40, 0, 4}, {4000, 0, 400}, {8000, 0, 0},
        {4000, 14, 0},   // 0.2: 800
        {1000, 15, 400}, {1000, 19, 400}, {7996, 19, 795}, {500, 20, 50},
    };
    for (const auto& c : cases) EXPECT_EQ(game::BackdropRowOffset(c.scroll, c.row), c.offset) << c.scroll << " row " << c.row;
    game::Game& g = *game_;
    g.backdrop.scrollPos = 7998;
    Frame();
    EXPECT_EQ(g.backdrop.scrollPos, 2);   // 8002 wraps
}

TEST_F(Backdrop, TheSunPulsesBetweenOneAndOnePointThreeAndTurns)
{
    game::Game& g = *game_;
    int turns = g.backdrop.sun.frameCounter;
    float lowX = 9, highX = 0, lowY = 9, highY = 0;
    SetViewport(0, 0, 1, 1);
    for (int i = 0; i < 3000; ++i) {
        Frame();
        lowX = std::min(lowX, g.backdrop.sun.scaleX), highX = std::max(highX, g.backdrop.sun.scaleX);
        lowY = std::min(lowY, g.backdrop.sun.scaleY), highY = std::max(highY, g.backdrop.sun.scaleY);
    }
    SetViewport(0, 0, 800, 600);
    EXPECT_EQ(g.backdrop.sun.frameCounter, turns + 3000);
    // A scale may pass a bound by one step of at most 0.004 before it turns
    EXPECT_GE(lowX, 1.0f - 0.0041f);
    EXPECT_LE(highX, 1.3f + 0.0041f);
    EXPECT_GE(lowY, 1.0f - 0.0041f);
    EXPECT_LE(highY, 1.3f + 0.0041f);
    // ...and it does travel the whole range
    EXPECT_LT(lowX, 1.01f);
    EXPECT_GT(highX, 1.29f);
}

TEST_F(Backdrop, TheSkyTheDunesAndTheSunAreOnScreen)
{
    Frame();
    std::shared_ptr<TPixmap> sky = GrabPixmap(300, 100, 1, 1), dune = GrabPixmap(300, 550, 1, 1);
    std::shared_ptr<TPixmap> sun = GrabPixmap(700, 60, 1, 1);
    EXPECT_GT(sky->Blue(0, 0), sky->Red(0, 0) + 60) << std::hex << sky->ReadPixel(0, 0);
    EXPECT_GT(dune->Red(0, 0), dune->Blue(0, 0) + 60) << std::hex << dune->ReadPixel(0, 0);
    EXPECT_GT(sun->Red(0, 0), 180) << std::hex << sun->ReadPixel(0, 0);
    EXPECT_GT(sun->Green(0, 0), 120);
}

TEST_F(Backdrop, TheSunStepTakesTheFramesLeftClicks)
{
    game::Game& g = *game_;
    TEvent::Create(EVENT_MOUSEDOWN, nullptr, MOUSE_LEFT).Emit();
    TEvent::Create(EVENT_MOUSEUP, nullptr, MOUSE_LEFT).Emit();
    TEvent::Create(EVENT_MOUSEDOWN, nullptr, MOUSE_LEFT).Emit();
    Frame();
    EXPECT_EQ(g.shotPending, 2);
    Frame();
    EXPECT_EQ(g.shotPending, 0);
}

// The sky is blended once per display and then drawn as one opaque strip:
// at every scroll offset, on both back-ends, the frame is the one its rows
// would give, byte for byte
TEST_F(Backdrop, TheSkyStripGivesThePixelsOfItsRows)
{
    game::Game& g = *game_;
    const int saved = g.saved.rendererChoice;
    auto grab = [] {
        // Left of the sun, and everything below it
        return std::make_pair(GrabPixmap(0, 0, 600, 150), GrabPixmap(0, 150, 800, 450));
    };
    auto differing = [](const TPixmap& a, const TPixmap& b) {
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) n += a.ReadPixel(x, y) != b.ReadPixel(x, y);
        return n;
    };
    for (int renderer : {0, 1}) {
        g.saved.rendererChoice = renderer;
        game::SetUpDisplay(g);
        Frame();
        Frame();
        ASSERT_TRUE(g.backdrop.sky) << "renderer " << renderer;
        ASSERT_EQ(g.backdrop.skyGeneration, GraphicsGeneration());
        for (int scroll : {0, 1236, 3996, 7996}) {
            SCOPED_TRACE(testing::Message() << "renderer " << renderer << ", scroll " << scroll);
            g.backdrop.scrollPos = scroll;
            Frame();
            auto strip = grab();
            // A full screen may be letterboxed: there the rows are drawn
            g.saved.screenDepth = 32;
            g.backdrop.scrollPos = scroll;
            Frame();
            auto rows = grab();
            g.saved.screenDepth = 0;
            EXPECT_EQ(differing(*strip.first, *rows.first), 0);
            EXPECT_EQ(differing(*strip.second, *rows.second), 0);
        }
    }
    g.saved.rendererChoice = saved;
}

} // namespace

int main(int argc, char** argv) { return testsupport::RunTestsInGameFolder(argc, argv); }

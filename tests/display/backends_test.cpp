// The back-end table: the renderer setting picks the drawing back-end, and
// when that one cannot open the display the causes all reach the one line.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/display/backends.h"
#include "engine/display/display.h"
#include "engine/platform/platform.h"
#include "tests/support/xvfb.h"

using namespace engine;

namespace {

class BackEndsTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(platform::Startup(error)) << error;
    }
    void TearDown() override { CloseGraphics(); }
};

// A back-end that cannot start here (no device, no library): the real
// failures cannot be had on demand, so this one stands in for them
class TUnavailableDriver final : public TGraphicsDriver {
public:
    std::vector<TGraphicsMode> GraphicsModes() override { return {}; }
    std::shared_ptr<TGraphics> CreateGraphics(int, int, int, int, int) override
    {
        SetGraphicsError("no device here");
        return nullptr;
    }
    void SetGraphics(std::shared_ptr<TGraphics>) override {}
    void Flip(int) override {}
};

TGraphicsDriver* Unavailable()
{
    static TUnavailableDriver driver;
    return &driver;
}

TEST_F(BackEndsTest, ABackEndThatCannotOpenFallsBackToTheFirst)
{
    const TBackEnd table[] = {{"OpenGL", OpenGLBackEnd}, {"Broken", Unavailable}};
    ASSERT_TRUE(OpenBackEndGraphics(table, 2, 1, 320, 200, 0, 60)) << GraphicsError();
    EXPECT_EQ(GetGraphicsDriver(), OpenGLBackEnd());
    EXPECT_EQ(GraphicsWidth(), 320);
}

TGraphicsDriver* AlsoUnavailable()
{
    static TUnavailableDriver driver;
    return &driver;
}

TEST_F(BackEndsTest, WhenNoBackEndOpensEveryCauseIsNamed)
{
    const TBackEnd table[] = {{"Fallback", Unavailable}, {"Asked", AlsoUnavailable}};
    EXPECT_FALSE(OpenBackEndGraphics(table, 2, 1, 320, 200, 0, 60));
    EXPECT_EQ(GraphicsError(), "Asked: no device here; Fallback: no device here");
    EXPECT_FALSE(CurrentGraphics());
}

TEST_F(BackEndsTest, EachSettingOpensTheDisplayWithItsBackEnd)
{
    const struct {
        int choice;
        TGraphicsDriver* expected;
    } cases[] = {{0, OpenGLBackEnd()}, {1, RendererBackEnd()}, {7, RendererBackEnd()}, {0, OpenGLBackEnd()},
                 {-1, OpenGLBackEnd()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.choice);
        ASSERT_TRUE(OpenBackEndGraphics(c.choice, 320, 200, 0, 60)) << GraphicsError();
        // A setting no back-end has keeps the driver in force
        EXPECT_EQ(GetGraphicsDriver(), c.expected);
        EXPECT_EQ(GraphicsWidth(), 320);
    }
}

} // namespace

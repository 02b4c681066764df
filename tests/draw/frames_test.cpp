// Whole frames drawn through the public drawing calls on both back-ends,
// compared byte for byte with reference pictures kept beside this file.
// Any change inside a driver (state caching, batching, culling, filtering
// choices) must leave these frames exactly as they were.
//
// To make the references again after a deliberate change of output, run
// the test with VB_WRITE_FRAMES=1: it writes tests/draw/frames/*.png in
// the source tree instead of comparing, and says so.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/display/display.h"
#include "engine/draw/font.h"
#include "engine/draw/image.h"
#include "engine/draw/pixmap_loader.h"
#include "tests/support/display.h"
#include "tests/support/xvfb.h"

using namespace engine;
using testsupport::DriverKind;

namespace {

constexpr int kWidth = 800, kHeight = 600;
const std::string kArt = std::string(VB_SOURCE_DIR) + "/system/m013/";
const std::string kFrames = std::string(VB_SOURCE_DIR) + "/tests/draw/frames/";

bool Regenerating()
{
    const char* v = std::getenv("VB_WRITE_FRAMES");
    return v && *v && std::string(v) != "0";
}

std::shared_ptr<TImage> Art(const std::string& file, int flags = -1)
{
    auto image = LoadImage(kArt + file, flags);
    EXPECT_TRUE(image) << file;
    return image;
}

std::shared_ptr<TImage> Sheet(const std::string& file, int cell, int count, int flags = -1)
{
    auto image = LoadAnimImage(kArt + file, cell, cell, 0, count, flags);
    EXPECT_TRUE(image) << file;
    return image;
}

std::shared_ptr<TImageFont> Font(const std::string& file, int size)
{
    auto font = LoadImageFont(kArt + file, size, FONT_SMOOTH);
    EXPECT_TRUE(font) << file;
    return font;
}

void Reset()
{
    SetColor(255, 255, 255);
    SetAlpha(1);
    SetRotation(0);
    SetScale(1, 1);
    SetHandle(0, 0);
    SetOrigin(0, 0);
    SetBlend(BLEND_ALPHA);
}

// The title as the game draws it, stopped at one moment: the sky and dune
// rows at their offsets, the sun's three layers, the big and small words
void DrawTitleScene()
{
    auto bar = Art("bar.png");
    auto gfx = Sheet("gfx.png", 64, 100);
    auto big = Font("clasict1.ttf", 64), small = Font("clasict1.ttf", 24), digits = Font("circulate brk.ttf", 24);
    ASSERT_TRUE(bar && gfx && big && small && digits);
    AutoMidHandle(true);
    auto sun = Sheet("gfx.png", 64, 100);
    AutoMidHandle(false);

    SetClsColor(0, 0, 0);
    Cls();
    Reset();
    const int scroll = 1236;
    for (int r = 0; r < 25; ++r) {
        double speed = (r >= 14 && r <= 19) ? 0.2 * (r - 13) : 0.1;
        if (r <= 13) SetColor(100, 100 + 4 * r, 255);
        else SetColor(255, 200, 100);
        SetAlpha(0.75f - r / 100.0f);
        int o = int(std::fmod(scroll * speed, 800.0));
        float y = float((r - 1) * 32);
        for (int k = -1; k <= 1; ++k) DrawImage(*bar, float(-o + k * 800), y);
    }
    SetAlpha(0.75f);
    DrawImage(*sun, 700, 60, 30);
    SetAlpha(0.5f);
    SetScale(1.17f, 1.23f);
    SetRotation(37);
    DrawImage(*sun, 700, 60, 31);
    SetAlpha(0.25f);
    SetScale(2.3f - 1.23f, 2.3f - 1.17f);
    SetRotation(-37);
    DrawImage(*sun, 700, 60, 31);
    Reset();

    SetImageFont(big);
    SetColor(255, 255, 255);
    DrawText(u"Varnick", 240, 120);
    DrawText(u"Bozzle", 270, 190);
    SetImageFont(small);
    SetColor(255, 230, 0);
    DrawText(u"(F1) Full screen  (F3) Switch to OpenGL", 120, 320);
    SetAlpha(0.6f);
    DrawText(u"Left click to begin", 270.5f, 360.25f);
    SetImageFont(digits);
    SetAlpha(1);
    SetColor(0, 255, 128);
    DrawText(u"0123456789 00012850", 300, 420);
    // The crosshair
    SetColor(255, 255, 255);
    DrawImage(*gfx, 399, 299, 50);
    SetImageFont(nullptr);
    Reset();
}

// Cells of the gfx sheet that hold a picture
const int kPictured[] = {0, 1, 2, 10, 20, 30, 31, 40, 41, 42, 43, 45};

// Sprites through every part of the drawing state, with other primitives
// and state changes in between so nothing may be drawn out of order
void DrawSpriteScene()
{
    auto gfx = Sheet("gfx.png", 64, 100);
    auto dots = Sheet("particles.png", 8, 6);
    auto sharp = Sheet("gfx.png", 64, 100, IMAGE_MASKED);   // not filtered
    auto bar = Art("bar.png");
    ASSERT_TRUE(gfx && dots && sharp && bar);

    SetClsColor(20, 30, 60);
    Cls();
    Reset();
    // Two textures taking turns, whole-pixel and fractional places
    for (int i = 0; i < 12; ++i) {
        float x = 10.0f + i * 66.0f + (i % 3) * 0.25f, y = 10.0f + (i % 2) * 0.5f;
        DrawImage(i % 2 ? *gfx : *sharp, x, y, kPictured[i]);
        DrawImage(*dots, x + 28, y + 70, i % 6);
    }
    // Rotated, scaled, tinted and see-through
    for (int i = 0; i < 10; ++i) {
        SetColor(255 - 20 * i, 100 + 15 * i, 60 + 19 * i);
        SetAlpha(0.3f + 0.07f * i);
        SetRotation(i * 33.0f);
        SetScale(0.5f + 0.2f * i, 1.5f - 0.1f * i);
        DrawImage(*gfx, 40.0f + i * 75.0f, 150.5f, kPictured[i]);
    }
    Reset();
    // Mirrored either way and handle offsets, the state's and the image's own
    SetScale(-1, 1);
    DrawImage(*gfx, 100, 260, 40);
    SetScale(1, -1);
    DrawImage(*gfx, 120, 260, 41);
    SetScale(-2, -0.5f);
    DrawImage(*sharp, 260, 230, 10);
    Reset();
    SetImageHandle(*gfx, 32, 32);
    SetRotation(45);
    DrawImage(*gfx, 340, 260, 2);
    SetImageHandle(*gfx, -10.5f, 7.25f);
    SetRotation(-20);
    DrawImage(*gfx, 420, 230, 42);
    SetImageHandle(*gfx, 0, 0);
    Reset();
    SetHandle(16, 16);
    DrawRect(500, 230, 40, 30);
    SetOrigin(30.5f, 4);
    DrawImage(*gfx, 520, 230, 43);
    Reset();

    // Partly off every edge, with and without rotation; wholly off as well
    const float edges[][2] = {{-32, 300}, {770, 320}, {400, -40}, {420, 570}, {-50, -50}, {780, 580}};
    for (int i = 0; i < 6; ++i) {
        SetRotation(i * 25.0f);
        DrawImage(*gfx, edges[i][0], edges[i][1], kPictured[i + 6]);
    }
    Reset();
    // Just off: the corners of a rotated square would reach in if it were not rotated
    SetImageHandle(*gfx, 32, 32);
    SetRotation(45);
    DrawImage(*gfx, -40, 200, 30);
    DrawImage(*gfx, 845, 200, 30);
    DrawImage(*gfx, 400, -46, 30);
    DrawImage(*gfx, 400, 646, 30);
    SetImageHandle(*gfx, 0, 0);
    Reset();
    const float away[][2] = {{-64, 100}, {800, 100}, {100, -64}, {100, 600}, {-1000, -1000}, {5000, 300}};
    for (const auto& p : away) DrawImage(*gfx, p[0], p[1], 20);
    SetScale(3, 3);
    DrawImage(*gfx, -192.5f, 100, 31);
    Reset();

    // Blend modes between images of one texture
    const int blends[] = {BLEND_MASK, BLEND_SOLID, BLEND_ALPHA, BLEND_LIGHT, BLEND_SHADE};
    for (int i = 0; i < 5; ++i) {
        SetBlend(blends[i]);
        SetAlpha(0.7f);
        DrawImage(*gfx, 20.0f + i * 70.0f, 380, kPictured[i]);
        DrawImage(*gfx, 40.0f + i * 70.0f, 400, kPictured[i + 5]);
    }
    Reset();
    // Shapes between images
    DrawImage(*dots, 400, 380, 0);
    SetColor(255, 0, 0);
    DrawLine(400, 390, 470, 420);
    DrawImage(*dots, 410, 380, 1);
    DrawOval(420, 420, 30, 20);
    DrawImage(*dots, 420, 380, 2);
    Plot(480, 381);
    DrawPoly({0, 0, 20, 5, 8, 18}, 490, 390);
    SetColor(255, 255, 255);
    DrawImage(*dots, 430, 380, 3);
    // A pixmap lands over what is drawn before it and under what follows
    auto block = TPixmap::Create(24, 12, PF_RGBA8888);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) block->WritePixel(x, y, 0xFF000000u | unsigned(x * 10) << 16 | unsigned(y * 20));
    DrawImage(*gfx, 520, 380, 30);
    DrawPixmap(*block, 530, 390);
    DrawImage(*dots, 535, 392, 4);

    // A smaller viewport clips what follows; stretched and tiled images
    SetViewport(600, 380, 180, 120);
    TileImage(*dots, 3, 5, 5);
    SetAlpha(0.5f);
    DrawImageRect(*gfx, 590, 370, 100.5f, 70, 45);
    SetViewport(0, 0, kWidth, kHeight);
    Reset();
    DrawImageRect(*bar, 0, 520, 400, 16);

    // Text in the built-in font, whole and fractional, rotated and scaled
    SetColor(255, 255, 0);
    DrawText(u"Varnick Bozzle 0123456789", 10, 470);
    SetAlpha(0.8f);
    DrawText(u"fractional place", 300.5f, 470.75f);
    SetRotation(-10);
    SetScale(1.5f, 2);
    DrawText(u"tilted", 560, 560);
    Reset();
}

struct Scene {
    const char* name;
    void (*draw)();
};

const Scene kScenes[] = {{"title", DrawTitleScene}, {"sprites", DrawSpriteScene}};

class FramesTest : public testing::TestWithParam<std::tuple<DriverKind, int>> {
protected:
    void SetUp() override
    {
        RegisterPixmapLoaders();
        RegisterFontLoaders();
        SetMaskColor(255, 0, 255);   // the game's art is keyed on magenta
        ASSERT_TRUE(testsupport::OpenTestDisplay(std::get<0>(GetParam()), kWidth, kHeight));
    }
    void TearDown() override { CloseGraphics(); }
};

TEST_P(FramesTest, MatchesReferenceByteForByte)
{
    const Scene& scene = kScenes[std::get<1>(GetParam())];
    const char* driver = std::get<0>(GetParam()) == DriverKind::GL ? "gl" : "sdl";
    std::string file = std::string(scene.name) + "_" + driver + ".png";

    // The second pass draws into a back buffer that already held a frame,
    // as every frame but the first does
    std::shared_ptr<TPixmap> frame;
    for (int pass = 0; pass < 2; ++pass) {
        scene.draw();
        if (HasFatalFailure()) return;
        frame = GrabPixmap(0, 0, kWidth, kHeight);
        ASSERT_TRUE(frame);
        Flip(0);
    }
    ASSERT_EQ(frame->format, PF_RGBA8888);

    if (Regenerating()) {
        ASSERT_TRUE(SavePixmapPng(*frame, kFrames + file)) << kFrames + file;
        std::printf("wrote %s%s\n", kFrames.c_str(), file.c_str());
        return;
    }
    auto reference = LoadPixmap(kFrames + file);
    ASSERT_TRUE(reference) << "no reference " << kFrames + file << " (VB_WRITE_FRAMES=1 makes it)";
    reference = reference->Convert(PF_RGBA8888);
    ASSERT_EQ(reference->width, kWidth);
    ASSERT_EQ(reference->height, kHeight);

    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (frame->ReadPixel(x, y) != reference->ReadPixel(x, y) && differing++ == 0) firstX = x, firstY = y;
    if (differing) {
        std::string saved = testing::TempDir() + file;
        SavePixmapPng(*frame, saved);
        ADD_FAILURE() << differing << " pixels differ from " << file << "; the first at (" << firstX << ", "
                      << firstY << "): " << std::hex << frame->ReadPixel(firstX, firstY) << " instead of "
                      << reference->ReadPixel(firstX, firstY) << "; this frame is in " << saved;
    }
}

std::string Name(const testing::TestParamInfo<std::tuple<DriverKind, int>>& info)
{
    return std::string(kScenes[std::get<1>(info.param)].name) + "_" +
           (std::get<0>(info.param) == DriverKind::GL ? "OpenGL" : "SDLRenderer");
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, FramesTest,
                         testing::Combine(testsupport::AllDrivers(), testing::Values(0, 1)), Name);

} // namespace

// A frame drawn again and again must not reach for the heap: once the
// first frames have sized the drivers' buffers, the drawing calls, text,
// input polling and Flip reuse what they have. Every operator new in this
// binary is counted.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "engine/display/display.h"
#include "engine/draw/font.h"
#include "engine/draw/image.h"
#include "engine/draw/pixmap_loader.h"
#include "engine/input/input.h"
#include "tests/support/display.h"
#include "tests/support/xvfb.h"

namespace {
std::atomic<long> gNews{0};
}

// These replacements pair malloc with free themselves, which the compiler
// cannot see through the sized and array forms
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    gNews.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// Every form that frees what the forms above hand out, and the no-throw
// forms too, so no block crosses between this allocator and the library's
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    gNews.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace engine;
using testsupport::DriverKind;

namespace {

const std::string kArt = std::string(VB_SOURCE_DIR) + "/system/m013/";

class FrameAllocTest : public testing::TestWithParam<DriverKind> {
protected:
    void SetUp() override
    {
        RegisterPixmapLoaders();
        RegisterFontLoaders();
        SetMaskColor(255, 0, 255);
        ASSERT_TRUE(testsupport::OpenTestDisplay(GetParam(), 800, 600));
    }
    void TearDown() override { CloseGraphics(); }
};

TEST_P(FrameAllocTest, RepeatedFramesAllocateNothing)
{
    auto bar = LoadImage(kArt + "bar.png");
    auto gfx = LoadAnimImage(kArt + "gfx.png", 64, 64, 0, 100);
    auto font = LoadImageFont(kArt + "clasict1.ttf", 24, FONT_SMOOTH);
    ASSERT_TRUE(bar && gfx && font);
    SetImageHandle(*gfx, 32, 32);

    // A busy frame: rows of the strip, turning sprites of several textures,
    // shapes and text in two fonts, culled quads, a viewport, input
    auto frame = [&](int n) {
        Cls();
        SetBlend(BLEND_ALPHA);
        for (int r = 0; r < 25; ++r) {
            SetColor(100, 100 + 4 * r, 255);
            SetAlpha(0.75f - r / 100.0f);
            for (int k = -1; k <= 1; ++k) DrawImage(*bar, float(k * 800 - (n * 3) % 800), float((r - 1) * 32));
        }
        SetColor(255, 255, 255);
        for (int i = 0; i < 400; ++i) {
            SetRotation(float(i * 7 + n));
            SetScale(1.0f + (i % 3) * 0.25f, 1.0f);
            DrawImage(*gfx, float((i * 37) % 900) - 50.0f, float((i * 53) % 700) - 50.0f, (i % 4) + 40);
        }
        SetRotation(0);
        SetScale(1, 1);
        DrawRect(10, 10, 30, 20);
        DrawLine(0, 0, 100, 50);
        SetImageFont(font);
        DrawText(u"Varnick Bozzle", 200, 200);
        SetImageFont(nullptr);
        DrawText(u"0123456789", 10.5f, 580);
        SetViewport(100, 100, 200, 200);
        DrawImage(*gfx, 150, 150, 30);
        SetViewport(0, 0, 800, 600);
        KeyIsDown(KEY_ESCAPE);
        Flip(0);
    };
    for (int n = 0; n < 3; ++n) frame(n);
    long before = gNews.load();
    for (int n = 3; n < 13; ++n) frame(n);
    EXPECT_EQ(gNews.load() - before, 0) << "allocations in 10 repeated frames";
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, FrameAllocTest, testsupport::AllDrivers(), testsupport::DriverName);

} // namespace

// Images on a real back-end under Xvfb: upload, masking, strips, handles,
// filtering and re-uploading after the display is re-opened.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/display/display.h"
#include "engine/display/window_graphics.h"
#include "engine/draw/batch.h"
#include "engine/platform/renderer2d.h"
#include "engine/draw/image.h"
#include "engine/draw/pixmap_loader.h"
#include "tests/draw/image_files.h"
#include "tests/support/display.h"
#include "tests/support/xvfb.h"

using namespace engine;
using testsupport::DriverKind;

namespace {

// The display size for every test in this file; the full-frame loops below read every pixel in
// this area, and the sprite positions wrap at these limits.
constexpr int kWidth = 320, kHeight = 200;

// Fills the pixmap one WritePixel at a time, so the colour is converted to whatever format is
// asked for, RGBA by default.
std::shared_ptr<TPixmap> Solid(int w, int h, std::uint32_t argb, int format = PF_RGBA8888)
{
    auto p = TPixmap::Create(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p->WritePixel(x, y, argb);
    return p;
}

// A one-frame image the size of the pixmap, keyed on magenta; with IMAGE_MASKED, SetPixmap hands
// back a masked RGBA copy, as the mask test below checks.
std::shared_ptr<TImage> ImageOf(std::shared_ptr<TPixmap> pixels, int flags = 0)
{
    auto image = TImage::Create(pixels->width, pixels->height, 1, flags, 255, 0, 255);
    image->SetPixmap(0, pixels);
    return image;
}

// Reads one pixel back from the screen; each single-pixel check of a drawn result goes through
// here.
int RedAt(int x, int y) { return GrabPixmap(x, y, 1, 1)->Red(0, 0); }

// Sets the clear colour before Cls, so each test starts on black whatever clear colour a previous
// test left.
void ClearBlack()
{
    SetClsColor(0, 0, 0);
    Cls();
}

class ImageTest : public testing::TestWithParam<DriverKind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::OpenTestDisplay(GetParam(), kWidth, kHeight));
        SetBlend(BLEND_ALPHA);
        ClearBlack();
    }
    void TearDown() override { CloseGraphics(); }
};

// A 64 x 64 frame mid-handled at (32, 32) and drawn at (100, 50) covers x 68 to 131 and y 18 to
// 81; the grab adds a two-pixel black border on every side to catch any overdraw.
TEST_P(ImageTest, AMidHandledFrameCoversTheCellAroundItsPosition)
{
    auto image = ImageOf(Solid(64, 64, 0xFFFF0000));
    MidHandleImage(*image);
    EXPECT_FLOAT_EQ(image->handle_x, 32.0f);
    DrawImage(*image, 100, 50);
    std::shared_ptr<TPixmap> area = GrabPixmap(66, 16, 68, 68);
    for (int y = 16; y < 84; ++y) {
        for (int x = 66; x < 134; ++x) {
            bool inside = x >= 68 && x <= 131 && y >= 18 && y <= 81;
            ASSERT_EQ(area->Red(x - 66, y - 16), inside ? 255 : 0) << x << "," << y;
        }
    }
}

// The RGB picture has no alpha, so its magenta pixel is keyed out; the RGBA picture keeps its
// magenta pixel because it already has alpha. Drawn at (10, 10), texel (2, 2) lands at (12, 12)
// and texel (3, 2) at (13, 12).
TEST_P(ImageTest, MaskColourPixelsBecomeTransparentUnlessThePictureHasAlpha)
{
    auto opaque = Solid(8, 8, 0xFF00FF00, PF_RGB888);
    opaque->WritePixel(2, 2, 0xFFFF00FF);
    auto masked = ImageOf(opaque, IMAGE_MASKED);
    EXPECT_EQ(masked->pixmaps[0]->format, PF_RGBA8888);
    EXPECT_EQ(masked->pixmaps[0]->Alpha(2, 2), 0);
    // Green underneath: the average of its neighbours, so filtering never shows magenta
    EXPECT_EQ(masked->pixmaps[0]->ReadPixel(2, 2), 0x0000FF00u);
    EXPECT_EQ(masked->pixmaps[0]->Alpha(3, 2), 255);

    auto withAlpha = Solid(8, 8, 0xFFFF00FF);
    auto kept = ImageOf(withAlpha, IMAGE_MASKED);
    EXPECT_EQ(kept->pixmaps[0]->ReadPixel(2, 2), 0xFFFF00FFu);

    // Drawn, the masked pixel shows the background
    DrawImage(*masked, 10, 10);
    EXPECT_EQ(GrabPixmap(12, 12, 1, 1)->ReadPixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(GrabPixmap(13, 12, 1, 1)->Green(0, 0), 255);
}

// The seqs entry records the generation a frame was uploaded in. Re-opening the display moves the
// generation on, so the old texture is stale until the next draw uploads it again.
TEST_P(ImageTest, FramesUploadAgainAfterTheDisplayIsReopened)
{
    auto first = ImageOf(Solid(16, 16, 0xFFFF0000));
    auto second = ImageOf(Solid(16, 16, 0xFF0000FF));
    DrawImage(*first, 0, 0);
    DrawImage(*second, 20, 0);
    int seq = first->seqs[0];
    EXPECT_EQ(seq, GraphicsGeneration());

    // Re-opened without CloseGraphics; blend and background are then set again as SetUp did for
    // the first display.
    ASSERT_TRUE(OpenGraphics(kWidth, kHeight, 0, 60, 0));
    SetBlend(BLEND_ALPHA);
    ClearBlack();
    EXPECT_NE(first->seqs[0], GraphicsGeneration());
    DrawImage(*first, 40, 40);
    DrawImage(*second, 60, 40);
    EXPECT_EQ(first->seqs[0], GraphicsGeneration());
    EXPECT_EQ(GrabPixmap(45, 45, 1, 1)->Red(0, 0), 255);
    EXPECT_EQ(GrabPixmap(65, 45, 1, 1)->Blue(0, 0), 255);
}

// Locking marks the frame stale with sequence 0, so the next DrawImage uploads it again; only the
// written texel (1, 1) turns black, while its neighbour stays red.
TEST_P(ImageTest, WritingThroughLockUploadsTheNewPixels)
{
    auto image = ImageOf(Solid(4, 4, 0xFFFF0000));
    DrawImage(*image, 0, 0);
    EXPECT_EQ(RedAt(1, 1), 255);
    image->Lock(0, 1, 1)->WritePixel(1, 1, 0xFF000000);
    EXPECT_EQ(image->seqs[0], 0);
    DrawImage(*image, 0, 0);
    EXPECT_EQ(RedAt(1, 1), 0);
    EXPECT_EQ(RedAt(2, 1), 255);
}

// A 2 x 1 picture stretched to 64 x 1: nearest sampling shows two halves,
// filtering blends them in the middle
TEST_P(ImageTest, FilteringFollowsTheFlags)
{
    // With nearest sampling, columns 0 to 31 show the black texel and 32 to 63 the white one. The
    // filtered copy at column 30 must lie between 40 and 215, a blend of the two.
    auto pixels = TPixmap::Create(2, 1, PF_RGBA8888);
    pixels->WritePixel(0, 0, 0xFF000000);
    pixels->WritePixel(1, 0, 0xFFFFFFFF);
    auto sharp = ImageOf(pixels, 0);
    auto smooth = ImageOf(pixels->Copy(), IMAGE_FILTERED);
    DrawImageRect(*sharp, 0, 0, 64, 1);
    DrawImageRect(*smooth, 0, 10, 64, 1);
    EXPECT_EQ(RedAt(30, 0), 0);
    EXPECT_EQ(RedAt(33, 0), 255);
    EXPECT_GT(RedAt(30, 10), 40);
    EXPECT_LT(RedAt(30, 10), 215);
}

// Passes if dropping the image after CloseGraphics does not crash and a new display can still be
// opened.
TEST_P(ImageTest, ImagesOutliveTheirDisplay)
{
    auto image = ImageOf(Solid(4, 4, 0xFFFFFFFF));
    DrawImage(*image, 0, 0);
    CloseGraphics();
    // Dropping a frame whose display has gone must not touch the back-end
    image.reset();
    ASSERT_TRUE(testsupport::OpenTestDisplay(GetParam(), kWidth, kHeight));
}

INSTANTIATE_TEST_SUITE_P(Drivers, ImageTest, testsupport::AllDrivers(), testsupport::DriverName);

// What a back-end's frame says of its texture, and the texture read back
struct TextureView {
    int width = 0, height = 0;
    float umax = 0, vmax = 0;
    std::shared_ptr<TPixmap> pixels;
};

// Only TBatchImageFrame exposes its texture; for any other frame the empty view is returned.
TextureView ViewTexture(TImageFrame* frame)
{
    TextureView view;
    if (auto* f = dynamic_cast<TBatchImageFrame*>(frame))
        view = {f->TextureWidth(), f->TextureHeight(), f->UMax(), f->VMax(), f->ReadTexture()};
    return view;
}

// A picture of 100 x 30 lies in a 128 x 32 texture; its last column and row
// are repeated once so filtering at the edge never samples black
TEST_P(ImageTest, PicturesArePaddedToPowersOfTwoWithTheEdgeSmeared)
{
    // Each texel holds its own x in red, its y in green and 7 in blue, so any place in the texture
    // shows which source pixel it came from. 100 / 128 gives a umax of 0.78125 and 30 / 32 a vmax
    // of 0.9375.
    SetBlend(BLEND_SOLID);
    auto pixels = TPixmap::Create(100, 30, PF_RGB888);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) pixels->WritePixel(x, y, 0xFF000000u | (x << 16) | (y << 8) | 7);
    auto image = ImageOf(pixels, 0);
    TextureView texture = ViewTexture(image->Frame(0));
    ASSERT_NE(texture.pixels, nullptr);
    EXPECT_EQ(texture.width, 128);
    EXPECT_EQ(texture.height, 32);
    EXPECT_FLOAT_EQ(texture.umax, 0.78125f);
    EXPECT_FLOAT_EQ(texture.vmax, 0.9375f);
    const TPixmap& t = *texture.pixels;
    EXPECT_EQ(t.ReadPixel(37, 11) & 0xFFFFFF, (37u << 16) | (11u << 8) | 7u);
    for (int y = 0; y < 30; ++y) ASSERT_EQ(t.ReadPixel(100, y), t.ReadPixel(99, y)) << y;
    for (int x = 0; x < 100; ++x) ASSERT_EQ(t.ReadPixel(x, 30), t.ReadPixel(x, 29)) << x;
    EXPECT_EQ(t.ReadPixel(100, 30), t.ReadPixel(99, 29));
    // Beyond the smear the texture stays empty
    EXPECT_EQ(t.ReadPixel(101, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(t.ReadPixel(5, 31) & 0xFFFFFF, 0u);
}

// Equal small frames share one texture where the back-end keeps sheets;
// turned, scaled, half-transparent and overlapping, every pixel is still the
// one a texture of the frame's own gives
TEST_P(ImageTest, FramesOfASheetDrawAsFramesOfTheirOwn)
{
    // Each cell differs by frame number f in colour and in a varying alpha, so a frame drawn from
    // the wrong sheet cell would change pixels. The sheet gets a copy, so the two images never
    // share one pixmap.
    constexpr int kFrames = 6;
    auto sheet = TImage::Create(8, 7, kFrames, IMAGE_MASKED | IMAGE_FILTERED, 255, 0, 255);
    std::vector<std::shared_ptr<TImage>> alone;
    for (int f = 0; f < kFrames; ++f) {
        auto cell = TPixmap::Create(8, 7, PF_RGBA8888);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 8; ++x)
                cell->WritePixel(x, y, std::uint32_t((x * 37 + y * 11 + f * 50) % 256) << 24 |
                                           std::uint32_t(x * 31 + f * 40) << 16 | std::uint32_t(y * 36) << 8 |
                                           std::uint32_t(f * 45));
        sheet->SetPixmap(f, cell->Copy());
        alone.push_back(ImageOf(cell, IMAGE_MASKED | IMAGE_FILTERED));
        MidHandleImage(*alone.back());
    }
    MidHandleImage(*sheet);
    // Draws 600 sprites turned in 7-degree steps, scaled 0.5 to 3.5, every fifth one at alpha 0.6,
    // at quarter- and half-pixel places. The state is reset afterwards, so both passes start
    // alike.
    auto draw = [&](bool fromSheet) {
        ClearBlack();
        for (int i = 0; i < 600; ++i) {
            SetRotation(float(i * 7 % 360));
            SetScale(0.5f + float(i % 13) * 0.25f, 0.5f + float(i % 13) * 0.25f);
            SetAlpha(i % 5 == 0 ? 0.6f : 1.0f);
            const float x = float(i * 37 % 320) + float(i % 4) * 0.25f, y = float(i * 53 % 200) + 0.5f;
            DrawImage(fromSheet ? *sheet : *alone[std::size_t(i % kFrames)], x, y, fromSheet ? i % kFrames : 0);
        }
        SetRotation(0);
        SetScale(1, 1);
        SetAlpha(1);
        return GrabPixmap(0, 0, kWidth, kHeight);
    };
    auto fromSheet = draw(true), fromOwn = draw(false);
    ASSERT_TRUE(fromSheet && fromOwn);
    long differing = 0, drawn = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            differing += fromSheet->ReadPixel(x, y) != fromOwn->ReadPixel(x, y);
            drawn += (fromOwn->ReadPixel(x, y) & 0xFFFFFF) != 0;
        }
    EXPECT_EQ(differing, 0);
    // Two empty frames would also match, so at least half the screen must be lit for the
    // comparison to mean something.
    EXPECT_GT(drawn, kWidth * kHeight / 2);
}

// In mask mode a texel shows when its alpha times the drawing alpha is at
// least one half, and then it replaces the background whole
TEST_P(ImageTest, MaskModeTestsTexelAlphaTimesDrawingAlpha)
{
    // Texel alphas 100, 200 and 255 against drawing alphas: at 0.7, 200 × 0.7 = 140 is above half
    // of 255 and shows; at 0.6 it is 120 and does not; at 0.4 even 255 gives 102, so nothing
    // shows.
    auto pixels = TPixmap::Create(3, 1, PF_RGBA8888);
    pixels->WritePixel(0, 0, 0x64FF0000);   // alpha 100
    pixels->WritePixel(1, 0, 0xC8FF0000);   // alpha 200
    pixels->WritePixel(2, 0, 0xFFFF0000);
    auto image = ImageOf(pixels, 0);
    const struct {
        float alpha;
        int red[3];
    } cases[] = {{1.0f, {0, 255, 255}}, {0.7f, {0, 255, 255}}, {0.6f, {0, 0, 255}}, {0.4f, {0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha);
        // Each case clears to black under the solid blend before switching to mask mode.
        SetBlend(BLEND_SOLID);
        ClearBlack();
        SetBlend(BLEND_MASK);
        SetAlpha(c.alpha);
        // Stretched to 30 x 10, each texel covers ten columns; columns 5, 15 and 25 sample each
        // texel's middle.
        DrawImageRect(*image, 0, 0, 30, 10);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(RedAt(i * 10 + 5, 5), c.red[i]) << "texel " << i;
    }
    SetAlpha(1.0f);
}

// The second back-end draws through a real renderer, not a stand-in
TEST(SecondBackEnd, DrawsThroughTheRendererOfTheWindow)
{
    // Uses no fixture, so it opens and closes its own display.
    ASSERT_TRUE(testsupport::OpenTestDisplay(DriverKind::SDL, kWidth, kHeight));
    // The renderer name is reached through the canvas's graphics object, which must be window
    // graphics for this back-end.
    auto* graphics = dynamic_cast<TWindowGraphics*>(CurrentCanvas()->_graphics.get());
    ASSERT_NE(graphics, nullptr);
    std::string name = platform::RendererName(graphics->Window());
    EXPECT_FALSE(name.empty());
    RecordProperty("renderer", name);
    std::printf("second back-end renderer: %s\n", name.c_str());
    CloseGraphics();
}

class StripTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterPixmapLoaders();
        // 200 x 130: three whole 64 x 64 cells across, two down
        testfiles::PngPicture picture;
        picture.width = 200, picture.height = 130, picture.colorType = 2;
        for (int y = 0; y < 130; ++y) {
            testfiles::Bytes row;
            for (int x = 0; x < 200; ++x) {
                int cell = (x / 64) + 3 * (y / 64);
                row.insert(row.end(), {std::uint8_t(cell * 40), std::uint8_t(x % 64), std::uint8_t(y % 64)});
            }
            picture.rows.push_back(row);
        }
        testfiles::Bytes png = testfiles::MakePng(picture);
        path_ = testing::TempDir() + "strip.png";
        // Written to the temporary directory for each test, so each test loads a fresh file.
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    std::string path_;
};

TEST_F(StripTest, OnlyWholeCellsCount)
{
    // Seven frames need seven whole cells, and starting at cell 1 with six frames needs cells 1 to
    // 6; the strip has only six (0 to 5), so both fail.
    EXPECT_EQ(LoadAnimImage(path_, 64, 64, 0, 7, 0), nullptr);
    EXPECT_EQ(LoadAnimImage(path_, 64, 64, 1, 6, 0), nullptr);
    auto image = LoadAnimImage(path_, 64, 64, 0, 6, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->FrameCount(), 6);
    EXPECT_EQ(image->width, 64);
    // Left to right, then top to bottom
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(image->pixmaps[i]->Red(0, 0), i * 40);
        EXPECT_EQ(image->pixmaps[i]->Green(63, 0), 63);
        EXPECT_EQ(image->pixmaps[i]->Blue(0, 63), 63);
    }
    // Starting at cell 2, the first frame carries red 2 × 40 = 80.
    auto fromThird = LoadAnimImage(path_, 64, 64, 2, 3, 0);
    ASSERT_NE(fromThird, nullptr);
    EXPECT_EQ(fromThird->pixmaps[0]->Red(0, 0), 80);
}

TEST_F(StripTest, MissingAndUnknownFilesGiveNull)
{
    EXPECT_EQ(LoadImage("/nonexistent.png"), nullptr);
    EXPECT_EQ(LoadAnimImage("/nonexistent.png", 8, 8, 0, 1), nullptr);
    std::string text = testing::TempDir() + "not-a-picture.png";
    std::ofstream(text) << "just some text";
    EXPECT_EQ(LoadImage(text), nullptr);
}

TEST_F(StripTest, DefaultFlagsAndAutomaticMidHandle)
{
    auto image = LoadImage(path_);
    ASSERT_NE(image, nullptr);
    // Without flags the load takes the default flags, masked and filtered.
    EXPECT_EQ(image->flags, IMAGE_MASKED | IMAGE_FILTERED);
    EXPECT_FLOAT_EQ(image->handle_x, 0.0f);
    AutoMidHandle(true);
    auto centred = LoadAnimImage(path_, 64, 64, 0, 1);
    // Switched off again at once, so later loads are not mid-handled.
    AutoMidHandle(false);
    EXPECT_FLOAT_EQ(centred->handle_x, 32.0f);
    EXPECT_FLOAT_EQ(centred->handle_y, 32.0f);
    // -1 restores the default flags, which ImageFlags then reports.
    SetImageFlags(-1);
    EXPECT_EQ(ImageFlags(), IMAGE_MASKED | IMAGE_FILTERED);
}

} // namespace

/*
 * Builds the icon pixel by pixel: each sun pixel has its colour channels scaled toward the tint,
 * then the player pixel is laid over it, both held as 0xAARRGGBB words.
 */
#include "game/flow/app_icon.h"

namespace game {

using namespace engine;

namespace {

constexpr int kSunFrame = 30;
// The sun is white in the sheet; the game draws it in the dunes' colour
constexpr std::uint32_t kSunTint[3] = {255, 200, 100};

std::uint32_t Channel(std::uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

std::uint32_t Tinted(std::uint32_t argb)
{
    // Each channel scales by tint/255 and alpha is kept; for example green 128 becomes 128 * 200 /
    // 255 = 100.
    std::uint32_t r = Channel(argb, 16) * kSunTint[0] / 255;
    std::uint32_t g = Channel(argb, 8) * kSunTint[1] / 255;
    std::uint32_t b = Channel(argb, 0) * kSunTint[2] / 255;
    return (argb & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// Porter-Duff "over" of two unpremultiplied pixels
std::uint32_t Over(std::uint32_t top, std::uint32_t under)
{
    const std::uint32_t ta = Channel(top, 24), ua = Channel(under, 24);
    // For example, ta 128 over ua 255 gives 128 + 255 * 127 / 255 = 255.
    const std::uint32_t a = ta + ua * (255 - ta) / 255;
    // Returning early keeps the division below from dividing by zero.
    if (a == 0) return 0;
    std::uint32_t out = a << 24;
    for (int shift : {16, 8, 0}) {
        // Dividing the alpha-weighted sum by a gives an unpremultiplied channel again.
        std::uint32_t c = (Channel(top, shift) * ta + Channel(under, shift) * ua * (255 - ta) / 255) / a;
        out |= c << shift;
    }
    return out;
}

} // namespace

std::shared_ptr<TPixmap> GameIcon(TImage& playerSheet, TImage& gfxSheet)
{
    std::shared_ptr<TPixmap> player = playerSheet.Lock(0, 1, 0);
    std::shared_ptr<TPixmap> sun = gfxSheet.Lock(kSunFrame, 1, 0);
    if (!player || !sun) return nullptr;
    const int size = 64;
    std::shared_ptr<TPixmap> icon = TPixmap::Create(size, size, PF_RGBA8888);
    // Only the top-left 64 x 64 pixels of each frame are read.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            icon->WritePixel(x, y, Over(player->ReadPixel(x, y), Tinted(sun->ReadPixel(x, y))));
    return icon;
}

} // namespace game

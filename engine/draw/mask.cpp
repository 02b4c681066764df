#include "engine/draw/mask.h"

#include <vector>

namespace engine {

namespace {

// Which pixels keep their colour: every pixel that is not the key colour
std::vector<std::uint8_t> SolidPixels(const TPixmap& rgba, int r, int g, int b)
{
    std::vector<std::uint8_t> solid(std::size_t(rgba.width) * std::size_t(rgba.height));
    for (int y = 0; y < rgba.height; ++y) {
        const std::uint8_t* p = rgba.PixelPtr(0, y);
        std::uint8_t* s = solid.data() + std::size_t(y) * std::size_t(rgba.width);
        for (int x = 0; x < rgba.width; ++x, p += 4) s[x] = !(p[0] == r && p[1] == g && p[2] == b);
    }
    return solid;
}

// Whether any pixel of each 3 x 3 neighbourhood is solid: most of a sprite
// sheet is key colour far from any sprite, and this spares it the average
std::vector<std::uint8_t> Widened(const std::vector<std::uint8_t>& solid, int width, int height)
{
    std::vector<std::uint8_t> across(solid.size()), near(solid.size());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = solid.data() + std::size_t(y) * std::size_t(width);
        std::uint8_t* a = across.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) a[x] = s[x] | (x > 0 ? s[x - 1] : 0) | (x + 1 < width ? s[x + 1] : 0);
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* above = across.data() + std::size_t(y > 0 ? y - 1 : y) * std::size_t(width);
        const std::uint8_t* here = across.data() + std::size_t(y) * std::size_t(width);
        const std::uint8_t* below = across.data() + std::size_t(y + 1 < height ? y + 1 : y) * std::size_t(width);
        std::uint8_t* n = near.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) n[x] = above[x] | here[x] | below[x];
    }
    return near;
}

// The per-channel integer average of the solid pixels of the 3 x 3
// neighbourhood that lie inside the pixmap; black when there are none. A
// transparent pixel keeps that colour so that filtering at an edge blends
// towards the sprite's own colours, not towards the key.
void NeighbourAverage(const TPixmap& rgba, const std::vector<std::uint8_t>& solid, int x, int y, std::uint8_t* out)
{
    int x0 = x > 0 ? x - 1 : 0, x1 = x + 1 < rgba.width ? x + 1 : x;
    int y0 = y > 0 ? y - 1 : 0, y1 = y + 1 < rgba.height ? y + 1 : y;
    int sum[3] = {0, 0, 0}, count = 0;
    for (int ny = y0; ny <= y1; ++ny) {
        const std::uint8_t* s = solid.data() + std::size_t(ny) * std::size_t(rgba.width);
        for (int nx = x0; nx <= x1; ++nx) {
            if (!s[nx]) continue;
            const std::uint8_t* p = rgba.PixelPtr(0, ny) + 4 * nx;
            sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
            ++count;
        }
    }
    for (int c = 0; c < 3; ++c) out[c] = count ? std::uint8_t(sum[c] / count) : 0;
}

} // namespace

std::shared_ptr<TPixmap> MaskPixmap(const TPixmap& source, int r, int g, int b)
{
    std::shared_ptr<TPixmap> rgba = source.Convert(PF_RGBA8888);
    auto masked = TPixmap::Create(source.width, source.height, PF_RGBA8888);
    if (!rgba || !masked) return nullptr;
    std::vector<std::uint8_t> solid = SolidPixels(*rgba, r, g, b);
    std::vector<std::uint8_t> nearSolid = Widened(solid, rgba->width, rgba->height);
    for (int y = 0; y < rgba->height; ++y) {
        const std::uint8_t* p = rgba->PixelPtr(0, y);
        const std::uint8_t* s = solid.data() + std::size_t(y) * std::size_t(rgba->width);
        const std::uint8_t* n = nearSolid.data() + std::size_t(y) * std::size_t(rgba->width);
        std::uint8_t* d = masked->PixelPtr(0, y);
        for (int x = 0; x < rgba->width; ++x, p += 4, d += 4) {
            if (s[x]) {
                d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = 255;
            } else if (!n[x]) {
                d[0] = d[1] = d[2] = d[3] = 0;   // the key all around: nothing to average
            } else {
                NeighbourAverage(*rgba, solid, x, y, d);
                d[3] = 0;
            }
        }
    }
    return masked;
}

} // namespace engine

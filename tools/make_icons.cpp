// make_icons ART_FOLDER OUT_FOLDER: the desktop icons of the game, drawn from
// its art as the window's icon is, at every size the icon theme asks for:
// OUT_FOLDER/NxN/apps/varnick-bozzle.png. Needs no display.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/draw/image.h"
#include "engine/draw/pixmap_loader.h"
#include "game/flow/app_icon.h"

using namespace engine;

namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};

// The area of source pixel i that the span [from, to) covers, per axis
double Overlap(int i, double from, double to) { return std::max(0.0, std::min(to, i + 1.0) - std::max(from, double(i))); }

// Each new pixel averages exactly the source area it covers (alpha-weighted,
// so no hidden colour bleeds in). Whole-number enlargements therefore copy
// pixels into sharp blocks, and reductions keep edges as crisp as the size
// allows, where a filter would blur the pixel art.
std::shared_ptr<TPixmap> ScaleByArea(const TPixmap& source, int size)
{
    auto out = TPixmap::Create(size, size, PF_RGBA8888);
    const double step = double(source.width) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double sum[4] = {0, 0, 0, 0}, area = 0;
            const int top = int(y * step), bottom = std::min(source.height, int(std::ceil((y + 1) * step)));
            const int left = int(x * step), right = std::min(source.width, int(std::ceil((x + 1) * step)));
            for (int sy = top; sy < bottom; ++sy)
                for (int sx = left; sx < right; ++sx) {
                    const double w = Overlap(sx, x * step, (x + 1) * step) * Overlap(sy, y * step, (y + 1) * step);
                    const std::uint32_t p = source.ReadPixel(sx, sy);
                    const double a = (p >> 24) * w;
                    sum[0] += a;
                    for (int c = 1; c < 4; ++c) sum[c] += ((p >> (24 - 8 * c)) & 0xFF) * a;
                    area += w;
                }
            std::uint32_t argb = std::uint32_t(sum[0] / area + 0.5) << 24;
            for (int c = 1; c < 4 && sum[0] > 0; ++c) argb |= std::uint32_t(sum[c] / sum[0] + 0.5) << (24 - 8 * c);
            out->WritePixel(x, y, argb);
        }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icons ART_FOLDER OUT_FOLDER\n");
        return 2;
    }
    const std::string art = argv[1], out = argv[2];
    RegisterPixmapLoaders();
    SetMaskColor(255, 0, 255);
    auto player = LoadAnimImage(art + "/varnicka.png", 64, 64, 0, 100);
    auto gfx = LoadAnimImage(art + "/gfx.png", 64, 64, 0, 100);
    auto icon = player && gfx ? game::GameIcon(*player, *gfx) : nullptr;
    if (!icon) {
        std::fprintf(stderr, "make_icons: unable to load the art in %s\n", art.c_str());
        return 1;
    }
    for (int size : kSizes) {
        const std::string folder = out + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error || !SavePixmapPng(*ScaleByArea(*icon, size), folder + "/varnick-bozzle.png")) {
            std::fprintf(stderr, "make_icons: unable to write %s/varnick-bozzle.png\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}

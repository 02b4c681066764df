// Textures made from image frames, the same on every back-end: power-of-two
// sizes with an edge smear, the quad that draws them, and the copies a
// back-end without an alpha test draws in mask mode.
#include <algorithm>
#include <cmath>

#include "engine/display/display.h"
#include "engine/draw/batch.h"
#include "engine/draw/image.h"
#include "engine/runtime/error.h"

namespace engine {

namespace {

int NextPow2(int n)
{
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The fragment alpha texel·vertex passes the mask test at 0.5 or more
bool PassesMask(int texelAlpha, int vertexAlpha) { return texelAlpha * vertexAlpha * 2 >= 255 * 255; }

// The picture in a texture of tw x th: shrunk when the texture is smaller,
// padded with its edge smeared when it is larger
std::shared_ptr<TPixmap> TexturePicture(const std::shared_ptr<TPixmap>& pixmap, int tw, int th)
{
    int w = std::min(pixmap->width, tw), h = std::min(pixmap->height, th);
    std::shared_ptr<TPixmap> picture = pixmap;
    if (pixmap->width > w || pixmap->height > h) picture = ResizePixmap(*pixmap, w, h);
    if (w < tw || h < th) return PadToTexture(*picture, tw, th);
    if (picture->format != PF_RGBA8888) return picture->Convert(PF_RGBA8888);
    return picture;
}

// Frames this small are drawn many at a time (sparks, dust), where the cost
// of a draw call outweighs the fill; larger ones keep textures of their own
constexpr int kSheetCellMax = 16;

bool SameSizes(const std::vector<std::shared_ptr<TPixmap>>& pixmaps)
{
    for (const auto& p : pixmaps)
        if (!p || p->width != pixmaps[0]->width || p->height != pixmaps[0]->height) return false;
    return true;
}

} // namespace

// The texture of an image's frames in layers, let go when its last frame goes
struct TBatchSheet {
    TBatchCanvasDriver& driver;
    TTextureId texture;
    int generation;
    ~TBatchSheet() { driver.DropTexture(texture, generation == GraphicsGeneration()); }
};

std::vector<std::shared_ptr<TImageFrame>> TBatchCanvasDriver::CreateSheetFromPixmaps(
    const std::vector<std::shared_ptr<TPixmap>>& pixmaps, int flags)
{
    if (!abilities_.drawsSheets || !TestsMask() || !Window() || pixmaps.size() < 2 || (flags & IMAGE_MIPMAPPED))
        return {};
    if (!SameSizes(pixmaps) || pixmaps[0]->width > kSheetCellMax || pixmaps[0]->height > kSheetCellMax) return {};
    const int w = pixmaps[0]->width, h = pixmaps[0]->height;
    if (w <= 0 || h <= 0) return {};
    // Each layer holds the picture exactly as a texture of its own would
    const int tw = NextPow2(w), th = NextPow2(h), depth = NextPow2(int(pixmaps.size()));
    std::vector<std::shared_ptr<TPixmap>> layers;
    for (const auto& p : pixmaps) layers.push_back(TexturePicture(p, tw, th));
    TTextureId texture = CreateSheet(layers, tw, th, depth, flags);
    if (!texture) return {};
    // Made in place: a copy going out of scope would let the texture go
    std::shared_ptr<TBatchSheet> sheet(new TBatchSheet{*this, texture, GraphicsGeneration()});
    std::vector<std::shared_ptr<TImageFrame>> frames;
    for (std::size_t i = 0; i < pixmaps.size(); ++i) {
        auto frame = std::make_shared<TBatchImageFrame>(*this, texture, nullptr, tw, th, w, h, flags);
        frame->sheet_ = sheet;
        frame->layer_ = (float(i) + 0.5f) / float(depth);
        frames.push_back(frame);
    }
    return frames;
}

std::shared_ptr<TImageFrame> TBatchCanvasDriver::CreateFrameFromPixmap(std::shared_ptr<TPixmap> pixmap, int flags)
{
    if (!pixmap || pixmap->width <= 0 || pixmap->height <= 0 || !Window()) return nullptr;
    int tw = NextPow2(pixmap->width), th = NextPow2(pixmap->height);
    // Halves every side above 1 until the back-end takes the texture
    while (!TextureFits(tw, th)) {
        if (tw == 1 && th == 1) ThrowRuntimeError("Unable to calculate tex size");
        if (tw > 1) tw /= 2;
        if (th > 1) th /= 2;
    }
    std::shared_ptr<TPixmap> picture = TexturePicture(pixmap, tw, th);
    TTextureId texture = CreateTexture(*picture, flags);
    if (!texture) return nullptr;
    int w = std::min(pixmap->width, tw), h = std::min(pixmap->height, th);
    return std::make_shared<TBatchImageFrame>(*this, texture, TestsMask() ? nullptr : picture, tw, th, w, h, flags);
}

TBatchImageFrame::TBatchImageFrame(TBatchCanvasDriver& driver, TTextureId texture, std::shared_ptr<TPixmap> picture,
                                   int textureWidth, int textureHeight, int width, int height, int flags)
    : driver_(driver), texture_(texture), picture_(std::move(picture)), textureWidth_(textureWidth),
      textureHeight_(textureHeight), width_(width), height_(height), umax_(float(width) / textureWidth),
      vmax_(float(height) / textureHeight), flags_(flags), generation_(GraphicsGeneration())
{
}

TBatchImageFrame::~TBatchImageFrame()
{
    // Only within its own display may the driver still hold shapes of it
    const bool alive = generation_ == GraphicsGeneration();
    if (!sheet_) driver_.DropTexture(texture_, alive);
    driver_.DropTexture(maskTexture_, alive);
}

void TBatchImageFrame::Draw(float x0, float y0, float x1, float y1, float tx, float ty)
{
    driver_.DrawFrame(*this, x0, y0, x1, y1, tx, ty);
}

// No rotation, no scale, a whole-pixel corner, the picture's own size and
// an unscaled view: every pixel centre then sits on a texel centre
bool TBatchCanvasDriver::LandsOnWholePixels(float x0, float y0, float x1, float y1, float tx, float ty, int texelsW,
                                            int texelsH) const
{
    if (ix_ != 1.0f || iy_ != 0.0f || jx_ != 0.0f || jy_ != 1.0f) return false;
    if (view_.w != width_ || view_.h != height_) return false;
    if (x1 - x0 != float(texelsW) || y1 - y0 != float(texelsH)) return false;
    float left = x0 + tx, top = y0 + ty;
    // Far from the picture a float holds no fraction anyway; leave those alone
    if (!(std::fabs(left) < 65536.0f && std::fabs(top) < 65536.0f)) return false;
    return left == std::floor(left) && top == std::floor(top);
}

void TBatchCanvasDriver::DrawFrame(TBatchImageFrame& f, float x0, float y0, float x1, float y1, float tx, float ty)
{
    // A sheet's frames share their sampling, so it stays as the flags say:
    // drawn texel for texel, filtering weighs the neighbours at 0 anyway
    if ((f.flags_ & IMAGE_FILTERED) && !f.sheet_) {
        bool nearest = LandsOnWholePixels(x0, y0, x1, y1, tx, ty, f.width_, f.height_);
        if (nearest != f.nearestNow_) {
            ForgetTexture(f.texture_);
            SetSampling(f.texture_, nearest, f.flags_);
            f.nearestNow_ = nearest;
        }
    }
    TDrawVertex quad[4] = {Corner(x0, y0, tx, ty, 0, 0), Corner(x1, y0, tx, ty, f.umax_, 0),
                           Corner(x1, y1, tx, ty, f.umax_, f.vmax_), Corner(x0, y1, tx, ty, 0, f.vmax_)};
    for (TDrawVertex& v : quad) v.layer = f.layer_;
    if (blend_ != BLEND_MASK || TestsMask()) {
        DrawQuad(f.texture_, blend_, quad);
        return;
    }
    // Even a fully opaque texel fails below vertex alpha 0.5
    if (!PassesMask(255, alpha_)) return;
    TTextureId masked = MaskTexture(f, alpha_);
    if (!masked) return;
    // Passing texels are opaque in the copy, the others clear: blending
    // then writes the one and keeps the background under the other
    for (TDrawVertex& v : quad) v.a = 255;
    DrawQuad(masked, BLEND_ALPHA, quad);
}

bool TBatchCanvasDriver::DrawTexels(TBatchImageFrame& f, int sx, int sy, int w, int h, float tx, float ty)
{
    if ((f.flags_ & IMAGE_FILTERED) || f.sheet_ || (blend_ == BLEND_MASK && !TestsMask())) return false;
    if (!LandsOnWholePixels(0, 0, float(w), float(h), tx, ty, w, h)) return false;
    const float tw = float(f.textureWidth_), th = float(f.textureHeight_);
    const float u0 = float(sx) / tw, v0 = float(sy) / th, u1 = float(sx + w) / tw, v1 = float(sy + h) / th;
    const TDrawVertex quad[4] = {Corner(0, 0, tx, ty, u0, v0), Corner(float(w), 0, tx, ty, u1, v0),
                                 Corner(float(w), float(h), tx, ty, u1, v1), Corner(0, float(h), tx, ty, u0, v1)};
    DrawQuad(f.texture_, blend_, quad);
    return true;
}

TTextureId TBatchCanvasDriver::MaskTexture(TBatchImageFrame& f, int alphaByte)
{
    if (f.maskTexture_ && f.maskAlpha_ == alphaByte) return f.maskTexture_;
    DropTexture(f.maskTexture_, true);
    f.maskTexture_ = 0;
    if (!f.picture_) return 0;
    auto tested = f.picture_->Copy();
    for (int y = 0; y < tested->height; ++y) {
        std::uint8_t* row = tested->PixelPtr(0, y);
        for (int x = 0; x < tested->width; ++x) row[x * 4 + 3] = PassesMask(row[x * 4 + 3], alphaByte) ? 255 : 0;
    }
    f.maskTexture_ = CreateTexture(*tested, f.flags_);
    f.maskAlpha_ = alphaByte;
    return f.maskTexture_;
}

// Copied, not blended, not tinted and not transformed: the pixels land as
// they are at (x, y), through a texture made for the one copy
void TBatchCanvasDriver::DrawPixmap(const TPixmap& pixmap, int x, int y)
{
    if (!Window() || pixmap.width <= 0 || pixmap.height <= 0) return;
    std::shared_ptr<TPixmap> rgba = pixmap.Convert(PF_RGBA8888);
    int tw = NextPow2(rgba->width), th = NextPow2(rgba->height);
    if (!TextureFits(tw, th)) return;
    TTextureId texture = CreateTexture(*TexturePicture(rgba, tw, th), 0);
    if (!texture) return;
    float x0 = float(x), y0 = float(y), x1 = x0 + float(rgba->width), y1 = y0 + float(rgba->height);
    float u = float(rgba->width) / float(tw), v = float(rgba->height) / float(th);
    TDrawVertex quad[4] = {Point(x0, y0), Point(x1, y0), Point(x1, y1), Point(x0, y1)};
    const float uv[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    for (int i = 0; i < 4; ++i) {
        quad[i].r = quad[i].g = quad[i].b = quad[i].a = 255;
        quad[i].u = uv[i][0], quad[i].v = uv[i][1];
    }
    DrawQuad(texture, BLEND_SOLID, quad);
    DropTexture(texture, true);
}

std::shared_ptr<TPixmap> TBatchCanvasDriver::ReadTexture(const TBatchImageFrame& f)
{
    if (!Window() || f.generation_ != GraphicsGeneration()) return nullptr;
    float w = float(f.textureWidth_), h = float(f.textureHeight_);
    TDrawVertex quad[4] = {Point(0, 0), Point(w, 0), Point(w, h), Point(0, h)};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        quad[i].r = quad[i].g = quad[i].b = quad[i].a = 255;
        quad[i].u = uv[i][0], quad[i].v = uv[i][1];
        quad[i].layer = f.layer_;
    }
    if (f.nearestNow_ == false && (f.flags_ & IMAGE_FILTERED)) SetSampling(f.texture_, true, f.flags_);
    DrawQuad(f.texture_, BLEND_SOLID, quad);
    Flush();
    if (f.nearestNow_ == false && (f.flags_ & IMAGE_FILTERED)) SetSampling(f.texture_, false, f.flags_);
    return GrabPixmap(0, 0, f.textureWidth_, f.textureHeight_);
}

} // namespace engine

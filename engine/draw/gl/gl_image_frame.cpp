// Textures made from image frames: power-of-two sizes with an edge smear,
// and the quad that draws them.
#include <GL/gl.h>

#include <algorithm>

#include "engine/display/display.h"
#include "engine/draw/gl/gl_canvas_driver.h"
#include "engine/draw/gl/gl_image_frame.h"
#include "engine/runtime/error.h"

namespace engine {

namespace {

// Only these two flag bits are read here: filtered selects linear sampling, and mipmapped selects
// the use of the smaller levels.
enum : int { IMAGE_FILTERED = 2, IMAGE_MIPMAPPED = 4 };

// Returns the smallest power of two not below n, and 1 for any n of 1 or less. For 100 the loop
// steps 1, 2, 4, ..., 64, 128 and returns 128.
int NextPow2(int n)
{
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Halves every dimension above 1 until the proxy texture is accepted
void ProbeTextureSize(int& tw, int& th)
{
    // The proxy target asks the context whether it could hold a texture of this size without
    // making one, and a refusal reads back a width of 0. For example, 4096 x 256 refused becomes
    // 2048 x 128, and so on; only a refused 1 x 1 throws.
    for (;;) {
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        if (width != 0) return;
        if (tw == 1 && th == 1) ThrowRuntimeError("Unable to calculate tex size");
        if (tw > 1) tw /= 2;
        if (th > 1) th /= 2;
    }
}

// Flags of 0 give nearest sampling both ways. Clamping to the edge keeps filtered texels at one
// border from blending with the opposite border.
void SetTextureParameters(int flags)
{
    bool filtered = flags & IMAGE_FILTERED, mipmapped = flags & IMAGE_MIPMAPPED;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLint mag = filtered ? GL_LINEAR : GL_NEAREST;
    GLint min = filtered ? (mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR)
                         : (mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
}

void UploadLevel(int level, const TPixmap& p)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Row length counts pixels, so pitch / 4 lets rows longer than the width upload without a
    // copy; it is set back to 0 so that later uploads read tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, p.pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Each level halves every dimension above 1, down to 1 x 1
void UploadMipmaps(std::shared_ptr<TPixmap> level)
{
    // Each level is resized from the previous level, not from level 0. For 8 x 2, levels 1 to 3
    // are 4 x 1, 2 x 1 and 1 x 1.
    for (int n = 1; level->width > 1 || level->height > 1; ++n) {
        level = ResizePixmap(*level, std::max(1, level->width / 2), std::max(1, level->height / 2));
        UploadLevel(n, *level);
    }
}

} // namespace

// umax_ and vmax_ are the share of the texture that the picture covers: 100 x 60 in 128 x 64 gives
// 0.78125 and 0.9375. The generation stamped here tells later whether the texture's context still
// exists.
TGLImageFrame::TGLImageFrame(TGLCanvasDriver& driver, unsigned name, int textureWidth, int textureHeight, int width,
                             int height, int flags)
    : driver_(driver), name_(name), textureWidth_(textureWidth), textureHeight_(textureHeight), width_(width),
      height_(height), umax_(float(width) / textureWidth), vmax_(float(height) / textureHeight),
      generation_(GraphicsGeneration()), filtered_(flags & IMAGE_FILTERED), mipmapped_(flags & IMAGE_MIPMAPPED)
{
}

TGLImageFrame::~TGLImageFrame()
{
    // A frame from an earlier generation holds a name its old context already deleted, and the new
    // context may have given that name to another texture.
    if (generation_ != GraphicsGeneration()) return;
    driver_.ForgetTexture(name_);
    GLuint name = name_;
    glDeleteTextures(1, &name);
}

void TGLImageFrame::Draw(float x0, float y0, float x1, float y1, float tx, float ty)
{
    if (filtered_) {
        bool nearest = driver_.LandsOnWholePixels(x0, y0, x1, y1, tx, ty, width_, height_);
        // Texture parameters count when queued quads are finally drawn, so quads already queued
        // with this texture are flushed before the sampling changes.
        if (nearest != nearestNow_) {
            driver_.FlushIfQueued(name_);
            driver_.BindTexture(name_);
            SetTextureParameters(nearest ? 0 : IMAGE_FILTERED | (mipmapped_ ? IMAGE_MIPMAPPED : 0));
            nearestNow_ = nearest;
        }
    }
    // The quad samples from (0, 0) to (umax_, vmax_), which leaves out the padding of the
    // power-of-two texture.
    driver_.QueueQuad(name_, x0, y0, x1, y1, tx, ty, umax_, vmax_);
}

std::shared_ptr<TPixmap> TGLImageFrame::ReadTexture()
{
    if (generation_ != GraphicsGeneration()) return nullptr;
    auto pixels = TPixmap::Create(textureWidth_, textureHeight_, PF_RGBA8888);
    driver_.Flush();
    driver_.BindTexture(name_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, pixels->pitch / 4);
    // The whole texture comes back at textureWidth_ x textureHeight_, padding included.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels->pixels);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return pixels;
}

std::shared_ptr<TImageFrame> TGLCanvasDriver::CreateFrameFromPixmap(std::shared_ptr<TPixmap> pixmap, int flags)
{
    if (!pixmap || pixmap->width <= 0 || pixmap->height <= 0) return nullptr;
    // For 300 x 200 the request is 512 x 256. If the context takes only 256 x 128, the picture is
    // shrunk to 256 x 128 and fills the texture, so it needs no pad. If 512 x 256 is accepted, the
    // picture is padded out to that size instead.
    int tw = NextPow2(pixmap->width), th = NextPow2(pixmap->height);
    ProbeTextureSize(tw, th);
    int w = std::min(pixmap->width, tw), h = std::min(pixmap->height, th);
    std::shared_ptr<TPixmap> picture = pixmap;
    if (pixmap->width > w || pixmap->height > h) picture = ResizePixmap(*pixmap, w, h);
    if (w < tw || h < th) picture = PadToTexture(*picture, tw, th);
    else if (picture->format != PF_RGBA8888) picture = picture->Convert(PF_RGBA8888);

    GLuint name = 0;
    glGenTextures(1, &name);
    BindTexture(name);
    SetTextureParameters(flags);
    UploadLevel(0, *picture);
    // The mipmaps are built from the padded picture, so every level keeps the same texture
    // proportions as level 0.
    if (flags & IMAGE_MIPMAPPED) UploadMipmaps(picture);
    return std::make_shared<TGLImageFrame>(*this, name, tw, th, w, h, flags);
}

} // namespace engine

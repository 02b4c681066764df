#include "engine/draw/sdl/sdl_canvas_driver.h"

#include "engine/draw/batch.h"

#include "engine/draw/image.h"
#include "engine/display/backends.h"
#include "engine/display/window_graphics.h"

namespace engine {

namespace {

platform::TTexture2D* Texture(TTextureId id) { return reinterpret_cast<platform::TTexture2D*>(id); }

// The renderer keeps no mip chain. A mipmapped filtered image asks for the
// renderer's best filtering (anisotropic where it has it, else linear), the
// nearest equivalent; a mipmapped unfiltered one samples nearest, as the
// nearest-mipmap-nearest sampling does at its own level
int ScaleModeFor(int flags)
{
    if (!(flags & IMAGE_FILTERED)) return platform::SCALE2D_NEAREST;
    return (flags & IMAGE_MIPMAPPED) ? platform::SCALE2D_BEST : platform::SCALE2D_LINEAR;
}

// Mask mode reaches the renderer as solid: the core has tested alpha already
int RendererBlend(int mode)
{
    switch (mode) {
    case BLEND_ALPHA: return platform::BLEND2D_ALPHA;
    case BLEND_LIGHT: return platform::BLEND2D_ADD;
    case BLEND_SHADE: return platform::BLEND2D_MULTIPLY;
    default: return platform::BLEND2D_NONE;
    }
}

} // namespace

// The 2D renderer back-end: what the core leaves to it
class TSDLCanvasDriver final : public TBatchCanvasDriver {
public:
    // The renderer has neither an alpha test nor lines of a width
    TSDLCanvasDriver() : TBatchCanvasDriver(RendererGraphicsDriver(), {false, false}) {}

private:
    bool TextureFits(int width, int height) override
    {
        int limit = platform::MaxTextureSize(Window());
        return limit <= 0 || (width <= limit && height <= limit);
    }

    TTextureId CreateTexture(const TPixmap& picture, int flags) override
    {
        std::string error;
        platform::TTexture2D* texture =
            platform::CreateTexture2D(Window(), picture.width, picture.height, ScaleModeFor(flags), error);
        if (!texture) return 0;
        platform::UpdateTexture2D(texture, picture.pixels, picture.pitch);
        return reinterpret_cast<TTextureId>(texture);
    }

    // Safe after the window has closed: the renderer freed the pixels, the
    // handle is still ours
    void ReleaseTexture(TTextureId texture, bool) override { platform::DestroyTexture2D(Texture(texture)); }

    void SetSampling(TTextureId texture, bool nearest, int flags) override
    {
        platform::SetTextureScale2D(Texture(texture), nearest ? platform::SCALE2D_NEAREST : ScaleModeFor(flags));
    }

    // The run's vertices as the renderer takes them, placed in the window's
    // drawable
    const platform::Vertex2D* Placed(const TDrawRun& run)
    {
        placed_.resize(std::size_t(run.vertexCount));
        for (int i = 0; i < run.vertexCount; ++i) {
            const TDrawVertex& v = run.vertices[i];
            placed_[std::size_t(i)] = platform::Vertex2D{offsetX_ + v.x * scaleX_, offsetY_ + v.y * scaleY_, v.r, v.g,
                                                         v.b, v.a, v.u, v.v};
        }
        return placed_.data();
    }

    void DrawRuns(const TDrawRun* runs, int count, float) override
    {
        for (int i = 0; i < count; ++i) {
            const TDrawRun& r = runs[i];
            platform::DrawTriangles2D(Window(), Texture(r.texture), RendererBlend(r.blend), Placed(r), r.vertexCount,
                                      r.indices, r.indexCount);
        }
    }

    void BeginDisplay(int width, int height, const platform::ViewRect& view) override
    {
        ViewChanged(width, height, view);
    }

    void ViewChanged(int width, int height, const platform::ViewRect& view) override
    {
        scaleX_ = width ? float(view.w) / float(width) : 1.0f;
        scaleY_ = height ? float(view.h) / float(height) : 1.0f;
        offsetX_ = float(view.x), offsetY_ = float(view.y);
    }

    void SetClip(const int* box) override { platform::SetClip2D(Window(), box); }

    void Clear(int red, int green, int blue, const int* box) override
    {
        if (!box) {
            platform::Clear2D(Window(), red, green, blue);
            return;
        }
        float x0 = float(box[0]), y0 = float(box[1]), x1 = x0 + float(box[2]), y1 = y0 + float(box[3]);
        auto corner = [&](float x, float y) {
            return platform::Vertex2D{x, y, std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue), 255, 0, 0};
        };
        const platform::Vertex2D quad[4] = {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y1)};
        static const std::uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
        platform::DrawTriangles2D(Window(), nullptr, platform::BLEND2D_NONE, quad, 4, kQuad, 6);
    }

    bool ReadBack(int x, int y, int width, int height, TPixmap& into) override
    {
        return platform::ReadPixels2D(Window(), x, y, width, height, into.pixels, into.pitch);
    }

    float scaleX_ = 1, scaleY_ = 1, offsetX_ = 0, offsetY_ = 0;
    std::vector<platform::Vertex2D> placed_;
};

TCanvasDriver* SDLCanvasDriver()
{
    // Never destroyed: frames of images that outlive main still ask it to
    // let their textures go
    static auto* driver = new TSDLCanvasDriver;
    return driver;
}

TGraphicsDriver* RendererBackEnd() { return SDLCanvasDriver(); }

} // namespace engine

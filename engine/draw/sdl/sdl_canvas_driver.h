// The second back-end under the drawing core: the platform's 2D renderer.
// It has no alpha test and no lines of its own, so the core hands it
// mask-tested textures and lines as quads; it maps the picture into a
// letterboxed view itself, and fills a clipped clear with a quad, since the
// renderer's clear ignores the clip.
#pragma once
#include <vector>

#include "engine/draw/batch.h"
#include "engine/platform/renderer2d.h"

namespace engine {

class TSDLCanvasDriver final : public TBatchCanvasDriver {
public:
    TSDLCanvasDriver();

protected:
    void BeginDisplay(int width, int height, const platform::ViewRect& view) override;
    void ViewChanged(int width, int height, const platform::ViewRect& view) override;
    bool TextureFits(int width, int height) override;
    TTextureId CreateTexture(const TPixmap& picture, int flags) override;
    void ReleaseTexture(TTextureId texture, bool displayAlive) override;
    void SetSampling(TTextureId texture, bool nearest, int flags) override;
    bool TestsMask() const override { return false; }
    bool DrawsLines() const override { return false; }
    void DrawRuns(const TDrawRun* runs, int count, float lineWidth) override;
    void SetClip(const int* box) override;
    void Clear(int red, int green, int blue, const int* clipBox) override;
    bool ReadBack(int x, int y, int width, int height, TPixmap& into) override;

private:
    // The run's vertices placed in the window's drawable
    const platform::Vertex2D* Placed(const TDrawRun& run);

    float scaleX_ = 1, scaleY_ = 1, offsetX_ = 0, offsetY_ = 0;
    bool identity_ = true;   // the picture fills the drawable pixel for pixel
    std::vector<platform::Vertex2D> placed_;
};

// The shared 2D driver over the platform's renderer
TSDLCanvasDriver* SDLCanvasDriver();

} // namespace engine

// The OpenGL 1.x back-end under the drawing core: textures, blend modes
// with the alpha test of mask mode, the scissor clip, and runs drawn as
// indexed triangles (or lines and points) from one buffer object a flush.
// A state cache keeps the context from hearing the same setting twice.
#pragma once
#include "engine/draw/batch.h"

namespace engine {

class TGLCanvasDriver final : public TBatchCanvasDriver {
public:
    TGLCanvasDriver();

protected:
    void BeginDisplay(int width, int height, const platform::ViewRect& view) override;
    void ViewChanged(int width, int height, const platform::ViewRect& view) override;
    bool TextureFits(int width, int height) override;
    TTextureId CreateTexture(const TPixmap& picture, int flags) override;
    void ReleaseTexture(TTextureId texture, bool displayAlive) override;
    void SetSampling(TTextureId texture, bool nearest, int flags) override;
    bool TestsMask() const override { return true; }
    bool DrawsLines() const override { return true; }
    void DrawRuns(const TDrawRun* runs, int count, float lineWidth) override;
    void SetClip(const int* box) override;
    void Clear(int red, int green, int blue, const int* clipBox) override;
    bool ReadBack(int x, int y, int width, int height, TPixmap& into) override;

private:
    struct GlState {
        int blend = 0;             // 0: nothing sent yet on this context
        unsigned texture = 0;
        bool texturing = false;
        int scissor = -1;          // -1 unknown, 0 off, 1 on
        float lineWidth = -1;
        std::uintptr_t pointer = ~std::uintptr_t(0);   // where the arrays point
    };
    void ApplyBlend(int mode);
    void BindTexture(unsigned name);
    void DisableTexturing();
    void SetScissor(bool on);
    void SetProjection(int width, int height, const platform::ViewRect& view);
    void PointArrays(std::uintptr_t base);
    // The runs' vertices and indices into the buffer objects; false without them
    bool Upload(const TDrawRun* runs, int count);

    GlState state_;
    int drawableHeight_ = 0;
    // Buffer objects (OpenGL 1.5) of the context, 0 where it has none
    unsigned vertexBuffer_ = 0, indexBuffer_ = 0;
    bool buffers_ = false;
};

// The shared OpenGL 2D driver
TGLCanvasDriver* GLCanvasDriver();

} // namespace engine

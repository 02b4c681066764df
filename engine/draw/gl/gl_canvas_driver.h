// The OpenGL 1.x 2D back-end. Textured quads are gathered into runs of one
// texture under one state, each drawn from a vertex array in a single call;
// a quad may join an earlier run when it overlaps nothing queued since.
// Other primitives go straight out in immediate mode. A state cache keeps
// the driver from hearing the same setting twice.
#pragma once
#include "engine/draw/canvas.h"
#include "engine/draw/quad_runs.h"

namespace engine {

class TGLCanvasDriver final : public TCanvasDriver {
public:
    std::vector<TGraphicsMode> GraphicsModes() override;
    std::shared_ptr<TGraphics> CreateGraphics(int width, int height, int depth, int hertz, int flags) override;
    void SetGraphics(std::shared_ptr<TGraphics> graphics) override;
    void Flip(int sync) override;

    std::shared_ptr<TImageFrame> CreateFrameFromPixmap(std::shared_ptr<TPixmap> pixmap, int flags) override;
    void SetBlend(int mode) override;
    void SetAlpha(float alpha) override;
    void SetColor(int red, int green, int blue) override;
    void SetClsColor(int red, int green, int blue) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetTransform(float ix, float iy, float jx, float jy) override;
    void SetLineWidth(float width) override;
    void Cls() override;
    void Plot(float x, float y) override;
    void DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) override;
    void DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) override;
    void DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) override;
    void DrawPoly(const std::vector<float>& points, float hx, float hy, float tx, float ty) override;
    void DrawPixmap(const TPixmap& pixmap, int x, int y) override;
    std::shared_ptr<TPixmap> GrabPixmap(int x, int y, int width, int height) override;

    // Used by the frames: enable texturing and bind only when it changes
    void BindTexture(unsigned name);
    void DisableTexturing();
    // A texture about to go: nothing queued may still point at it
    void ForgetTexture(unsigned name);
    // Queues the local rectangle with texture coordinates (0, 0) to (umax,
    // vmax) through the current transform, translated by (tx, ty); a quad
    // wholly outside the picture is dropped
    void QueueQuad(unsigned texture, float x0, float y0, float x1, float y1, float tx, float ty, float umax,
                   float vmax);
    // True when a quad lands texel for texel on whole pixels: no rotation,
    // no scale, a whole-pixel corner, the picture's own size and an unscaled
    // view. Every pixel centre then sits on a texel centre.
    bool LandsOnWholePixels(float x0, float y0, float x1, float y1, float tx, float ty, int texelsW,
                            int texelsH) const;
    // Draws what is queued
    void Flush();
    // Before a texture's own settings change under quads still waiting
    void FlushIfQueued(unsigned texture);

private:
    struct GlState {
        int blend = 0;            // 0: nothing sent yet on this context
        unsigned texture = 0;
        bool texturing = false;
        bool colourSent = false;  // the context's current colour is ours
        bool arrays = false;      // the client arrays are enabled
        int scissor = -1;         // -1 unknown, 0 off, 1 on
        float lineWidth = -1;
    };
    // One corner of a queued quad, in the form the array draw reads; the
    // colour in the bytes the immediate-mode call took
    struct QuadVertex {
        float x, y, u, v;
        unsigned char rgba[4];
    };
    // Where a local point lands on the screen
    void Vertex(float x, float y, float tx, float ty) const;
    // The current colour into the context, for the immediate-mode primitives
    void SendColour();
    void SetScissor(bool on);
    bool Queued(unsigned texture) const;
    void DropOrFlush();
    // A new context remembers nothing, so neither may the cache
    void ForgetState();
    void SetProjection();
    // Sets the projection again when the window's view has moved (a window
    // manager resizes a full-screen window some time after it opened)
    void FollowView();
    void MapBox(int x, int y, int w, int h, int box[4]) const;

    GlState state_;
    std::shared_ptr<TCanvasGraphics> current_;
    int width_ = 0, height_ = 0;            // the picture
    int viewX_ = 0, viewY_ = 0, viewW_ = 0, viewH_ = 0, drawableH_ = 0;
    float ix_ = 1, iy_ = 0, jx_ = 0, jy_ = 1;
    int red_ = 255, green_ = 255, blue_ = 255, alpha_ = 255;
    // Quads of one texture waiting for one draw call each: where the runs
    // lie, and the vertices of run k in runVertices_[k]
    QuadRuns runs_;
    std::vector<std::vector<QuadVertex>> runVertices_;
};

// The shared OpenGL 2D driver
TGLCanvasDriver* GLCanvasDriver();

} // namespace engine

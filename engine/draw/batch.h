// The drawing core both 2D back-ends stand on. Everything the drivers share
// is here, once: the transform, culling, colour and alpha clamping, the
// shapes made into triangles, quads gathered into runs of one texture and
// blend, texture sizing and padding, the clip box and the letterbox view.
// A back-end supplies only what differs (the protected operations below):
// its textures, its blend modes with their mask test, the clip, drawing
// indexed triangles from one vertex array, clear and read-back; the window
// driver under it presents.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/display/window_graphics.h"
#include "engine/draw/canvas.h"
#include "engine/draw/quad_runs.h"
#include "engine/platform/renderer2d.h"

namespace engine {

// A back-end's texture as a number; 0 is none
using TTextureId = std::uintptr_t;

// One corner as every back-end draws it: picture coordinates, the colour's
// bytes, texture coordinates; and for a sheet, the third texture coordinate
// that picks the frame (the middle of its layer, so filtering across layers
// weighs the neighbour at exactly 0 and the texels are those of the frame's
// own texture)
struct TDrawVertex {
    float x, y;
    std::uint8_t r, g, b, a;
    float u, v;
    float layer = 0;
};

enum : int { PRIMITIVE_TRIANGLES = 0, PRIMITIVE_LINES = 1, PRIMITIVE_POINTS = 2 };

// One run ready to draw: its vertices, and indices counted from the first
struct TDrawRun {
    TTextureId texture = 0;
    int blend = 0;
    int primitive = PRIMITIVE_TRIANGLES;
    bool alone = false;   // one shape reaching past the picture's edge
    const TDrawVertex* vertices = nullptr;
    int vertexCount = 0;
    const std::uint16_t* indices = nullptr;
    int indexCount = 0;
};

class TBatchImageFrame;
struct TBatchSheet;

class TBatchCanvasDriver : public TCanvasDriver {
public:
    //---- The display operations
    std::vector<TGraphicsMode> GraphicsModes() final;
    std::shared_ptr<TGraphics> CreateGraphics(int width, int height, int depth, int hertz, int flags) final;
    void SetGraphics(std::shared_ptr<TGraphics> graphics) final;
    void Flip(int sync) final;

    //---- The specified drawing operations
    std::shared_ptr<TImageFrame> CreateFrameFromPixmap(std::shared_ptr<TPixmap> pixmap, int flags) final;
    std::vector<std::shared_ptr<TImageFrame>> CreateSheetFromPixmaps(const std::vector<std::shared_ptr<TPixmap>>& pixmaps,
                                                                     int flags) final;
    void SetBlend(int mode) final;
    void SetAlpha(float alpha) final;
    void SetColor(int red, int green, int blue) final;
    void SetClsColor(int red, int green, int blue) final;
    void SetViewport(int x, int y, int width, int height) final;
    void SetTransform(float ix, float iy, float jx, float jy) final;
    void SetLineWidth(float width) final;
    void Cls() final;
    void Plot(float x, float y) final;
    void DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) final;
    void DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) final;
    void DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) final;
    void DrawPoly(const std::vector<float>& points, float hx, float hy, float tx, float ty) final;
    void DrawPixmap(const TPixmap& pixmap, int x, int y) final;
    std::shared_ptr<TPixmap> GrabPixmap(int x, int y, int width, int height) final;

    //---- Used by the frames

    // The frame stretched over the local rectangle through the transform
    void DrawFrame(TBatchImageFrame& frame, float x0, float y0, float x1, float y1, float tx, float ty);
    // A box of the frame's texels, one to a pixel (TBatchImageFrame::DrawTexels)
    bool DrawTexels(TBatchImageFrame& frame, int sx, int sy, int w, int h, float tx, float ty);
    // A texture about to change or go: nothing waiting may still use it
    void ForgetTexture(TTextureId texture);
    // Releases a texture; one made on a display since closed went with it
    void DropTexture(TTextureId texture, bool displayAlive);
    // Draws what waits
    void Flush();
    // The frame's whole texture copied 1:1 to the top-left of the back buffer
    // and read back, for checking uploads
    std::shared_ptr<TPixmap> ReadTexture(const TBatchImageFrame& frame);
    // The window drawn into, null while no display is current
    platform::TWindow* Window() const;

protected:
    // What a back-end can do itself
    struct TAbilities {
        // Tests alpha in mask mode; otherwise the core hands it mask-tested
        // copies of textures and drops failing shapes
        bool testsMask = false;
        // Draws lines and points as its own primitives; otherwise they
        // become quads
        bool drawsLines = false;
        // Keeps the equal small frames of an image in the layers of one
        // texture (CreateSheet), so different frames join one run
        bool drawsSheets = false;
    };
    TBatchCanvasDriver(TWindowGraphicsDriver& windows, TAbilities abilities)
        : windows_(windows), abilities_(abilities)
    {
    }

    //---- What a back-end supplies

    // The window's context or renderer is current and remembers nothing of
    // this driver: forget every cached setting, set the projection for a
    // width x height picture shown in the view
    virtual void BeginDisplay(int width, int height, const platform::ViewRect& view) = 0;
    // The view moved (a full-screen window resized after it opened)
    virtual void ViewChanged(int width, int height, const platform::ViewRect& view) = 0;
    // Whether a texture of that size can be made
    virtual bool TextureFits(int width, int height) = 0;
    // A texture of the RGBA picture (power-of-two sides); 0 when it cannot be made
    virtual TTextureId CreateTexture(const TPixmap& picture, int flags) = 0;
    // A texture of layers, each an RGBA picture of width x height (power-of-two
    // sides), depth layers in all (a power of two, at least the pictures');
    // 0 when it cannot be made. Only asked of back-ends that draw sheets.
    virtual TTextureId CreateSheet(const std::vector<std::shared_ptr<TPixmap>>& /*layers*/, int /*width*/,
                                   int /*height*/, int /*depth*/, int /*flags*/)
    {
        return 0;
    }
    // displayAlive false: its display has closed and took the texture with it
    virtual void ReleaseTexture(TTextureId texture, bool displayAlive) = 0;
    // Sampling of a filtered texture: nearest while it is drawn texel for texel
    virtual void SetSampling(TTextureId texture, bool nearest, int flags) = 0;
    // The runs in order, all vertices in picture coordinates
    virtual void DrawRuns(const TDrawRun* runs, int count, float lineWidth) = 0;
    // Clipping to a box of the window's drawable (top-down pixels); null: off
    virtual void SetClip(const int* box) = 0;
    // Clears within the clip
    virtual void Clear(int red, int green, int blue, const int* clipBox) = 0;
    // RGBA rows top-down of a box of the window's drawable
    virtual bool ReadBack(int x, int y, int width, int height, TPixmap& into) = 0;

private:
    bool TestsMask() const { return abilities_.testsMask; }
    bool DrawsLines() const { return abilities_.drawsLines; }

    struct RunStore {
        int primitive = PRIMITIVE_TRIANGLES;
        std::vector<TDrawVertex> vertices;
        std::vector<std::uint16_t> indices;
    };

    TDrawVertex Corner(float x, float y, float tx, float ty, float u, float v) const;
    TDrawVertex Point(float x, float y) const;
    // Puts a shape of vertices and indices into a run; a shape wholly off
    // the picture is dropped
    void Queue(TTextureId texture, int blend, int primitive, const TDrawVertex* vertices, int count,
               const std::uint16_t* indices, int indexCount);
    // A plain shape in the current colour and blend
    void QueuePlain(int primitive, const TDrawVertex* vertices, int count, const std::uint16_t* indices,
                    int indexCount);
    // A convex polygon as a fan about its first point, in pieces a run holds
    void QueuePolygon(const std::vector<TDrawVertex>& points);
    void DrawQuad(TTextureId texture, int blend, const TDrawVertex quad[4]);
    void MakeStore();
    bool LandsOnWholePixels(float x0, float y0, float x1, float y1, float tx, float ty, int texelsW,
                            int texelsH) const;
    TTextureId MaskTexture(TBatchImageFrame& frame, int alphaByte);
    void MapBox(int x, int y, int w, int h, int box[4]) const;
    void FollowView();
    void ForgetDisplay();

    TWindowGraphicsDriver& windows_;
    const TAbilities abilities_;
    std::shared_ptr<TCanvasGraphics> current_;
    TWindowGraphics* display_ = nullptr;   // current_'s window
    int width_ = 0, height_ = 0;   // the picture
    platform::ViewRect view_;
    float ix_ = 1, iy_ = 0, jx_ = 0, jy_ = 1;
    std::uint8_t red_ = 255, green_ = 255, blue_ = 255, alpha_ = 255;
    int clsRed_ = 0, clsGreen_ = 0, clsBlue_ = 0;
    int blend_ = 0;   // 0: nothing set on this display yet
    float lineWidth_ = 1.0f;
    bool clipping_ = false, clippedAway_ = false;
    int clip_[4] = {0, 0, 0, 0};
    // Shapes waiting, run k's in store_[k]; kept from frame to frame so a
    // frame allocates nothing once drawn once
    QuadRuns runs_;
    std::vector<RunStore> store_;
    std::vector<TDrawRun> drawing_;
    std::vector<TDrawVertex> polygon_;
};

// One frame's texture on either back-end
class TBatchImageFrame final : public TImageFrame {
public:
    // picture: what was uploaded (kept only where the back-end needs
    // mask-tested copies of it)
    TBatchImageFrame(TBatchCanvasDriver& driver, TTextureId texture, std::shared_ptr<TPixmap> picture,
                     int textureWidth, int textureHeight, int width, int height, int flags);
    // The texture went with its display when that closed
    ~TBatchImageFrame() override;
    void Draw(float x0, float y0, float x1, float y1, float tx, float ty) override;
    // The w x h texels at (sx, sy) with their corner at (tx, ty), each on one
    // pixel; false, drawing nothing, where they would not land so (turned,
    // scaled, between pixels, a scaled view) or a filtered or masked draw
    // would need more than the texels
    bool DrawTexels(int sx, int sy, int w, int h, float tx, float ty)
    {
        return driver_.DrawTexels(*this, sx, sy, w, h, tx, ty);
    }

    int TextureWidth() const { return textureWidth_; }
    int TextureHeight() const { return textureHeight_; }
    // The largest texture coordinates the picture uses (the smallest are 0)
    float UMax() const { return umax_; }
    float VMax() const { return vmax_; }
    // The whole texture as the back-end draws it, read back
    std::shared_ptr<TPixmap> ReadTexture() { return driver_.ReadTexture(*this); }

private:
    friend class TBatchCanvasDriver;

    TBatchCanvasDriver& driver_;
    TTextureId texture_;
    std::shared_ptr<TPixmap> picture_;
    int textureWidth_, textureHeight_;
    int width_, height_;   // the picture's texels in the texture
    float umax_, vmax_;
    int flags_;
    int generation_;
    // The sheet holding the texture, shared by the image's frames (null for a
    // texture of the frame's own), and the frame's layer coordinate in it
    std::shared_ptr<TBatchSheet> sheet_;
    float layer_ = 0;
    // A filtered texture samples nearest while drawn texel for texel: the
    // same pixels, and much less work for a software rasteriser
    bool nearestNow_ = false;
    // A copy whose alpha is already tested against the vertex alpha it was
    // made for, for back-ends without an alpha test
    TTextureId maskTexture_ = 0;
    int maskAlpha_ = -1;
};

} // namespace engine

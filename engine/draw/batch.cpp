// The drawing core: state, the display it draws into, and the runs of
// shapes waiting for the back-end. Shapes are made in batch_shapes.cpp,
// frames and textures in batch_frame.cpp.
#include "engine/draw/batch.h"

#include <algorithm>
#include <cmath>

#include "engine/display/display.h"

namespace engine {

namespace {

int Clamp255(int value) { return std::clamp(value, 0, 255); }

// NaN and values below 0 give 0, values above 1 give 1
float ClampAlpha(float alpha)
{
    if (!(alpha > 0.0f)) return 0.0f;
    return alpha > 1.0f ? 1.0f : alpha;
}

// Lines and points wait in runs of their own, under keys no texture has
constexpr TTextureId kLinesKey = ~TTextureId(0), kPointsKey = ~TTextureId(1);

TTextureId RunKey(TTextureId texture, int primitive)
{
    if (primitive == PRIMITIVE_LINES) return kLinesKey;
    if (primitive == PRIMITIVE_POINTS) return kPointsKey;
    return texture;
}

TTextureId TextureOfKey(TTextureId key) { return key == kLinesKey || key == kPointsKey ? 0 : key; }

} // namespace

//---- The display

std::vector<TGraphicsMode> TBatchCanvasDriver::GraphicsModes() { return windows_.GraphicsModes(); }

std::shared_ptr<TGraphics> TBatchCanvasDriver::CreateGraphics(int width, int height, int depth, int hertz,
                                                             int flags)
{
    std::shared_ptr<TGraphics> window = windows_.CreateGraphics(width, height, depth, hertz, flags);
    if (!window) return nullptr;
    return TCanvasGraphics::Create(window, this);
}

platform::TWindow* TBatchCanvasDriver::Window() const { return display_ ? display_->Window() : nullptr; }

// What waits belongs to the display being left; a closed window's context
// or renderer went with it, and so do its shapes
void TBatchCanvasDriver::ForgetDisplay()
{
    Flush();
    windows_.SetGraphics(nullptr);
    TCanvasGraphics::ClearCurrent();
    current_.reset();
    display_ = nullptr;
}

void TBatchCanvasDriver::SetGraphics(std::shared_ptr<TGraphics> graphics)
{
    auto canvas = std::dynamic_pointer_cast<TCanvasGraphics>(graphics);
    auto* display = canvas ? dynamic_cast<TWindowGraphics*>(canvas->_graphics.get()) : nullptr;
    if (!canvas || !display) {
        ForgetDisplay();
        return;
    }
    Flush();
    current_ = canvas;
    display_ = display;
    windows_.SetGraphics(canvas->_graphics);
    int depth, hertz, flags;
    current_->GetSettings(width_, height_, depth, hertz, flags);
    view_ = display->View();
    // A new context or renderer remembers nothing set on the last one
    blend_ = 0;
    lineWidth_ = 1.0f;
    clipping_ = clippedAway_ = false;
    BeginDisplay(width_, height_, view_);
    SetClip(nullptr);
    canvas->MakeCurrent();
}

void TBatchCanvasDriver::Flip(int sync)
{
    Flush();
    windows_.Flip(sync);
    FollowView();
}

// The view follows the window: a window manager may resize a full-screen
// window some time after it opened, and projection and clip must follow
void TBatchCanvasDriver::FollowView()
{
    if (!Window()) return;
    platform::ViewRect view = display_->View();
    if (view.x == view_.x && view.y == view_.y && view.w == view_.w && view.h == view_.h &&
        view.drawableWidth == view_.drawableWidth && view.drawableHeight == view_.drawableHeight)
        return;
    view_ = view;
    ViewChanged(width_, height_, view_);
    if (current_) SetViewport(current_->viewport_x, current_->viewport_y, current_->viewport_w, current_->viewport_h);
}

// A box of the picture in the window's drawable, top-down
void TBatchCanvasDriver::MapBox(int x, int y, int w, int h, int box[4]) const
{
    double sx = width_ ? double(view_.w) / width_ : 1.0, sy = height_ ? double(view_.h) / height_ : 1.0;
    box[0] = view_.x + int(std::lround(x * sx));
    box[1] = view_.y + int(std::lround(y * sy));
    box[2] = int(std::lround(w * sx));
    box[3] = int(std::lround(h * sy));
}

//---- State

// The mode takes effect per run: runs are kept apart by blend, so a change
// needs no flush
void TBatchCanvasDriver::SetBlend(int mode) { blend_ = mode; }

void TBatchCanvasDriver::SetAlpha(float alpha) { alpha_ = std::uint8_t(int(ClampAlpha(alpha) * 255.0f)); }

void TBatchCanvasDriver::SetColor(int red, int green, int blue)
{
    red_ = std::uint8_t(Clamp255(red)), green_ = std::uint8_t(Clamp255(green)), blue_ = std::uint8_t(Clamp255(blue));
}

void TBatchCanvasDriver::SetClsColor(int red, int green, int blue)
{
    clsRed_ = Clamp255(red), clsGreen_ = Clamp255(green), clsBlue_ = Clamp255(blue);
}

void TBatchCanvasDriver::SetViewport(int x, int y, int width, int height)
{
    Flush();
    if (x == 0 && y == 0 && width == width_ && height == height_) {
        clipping_ = clippedAway_ = false;
        SetClip(nullptr);
        return;
    }
    MapBox(x, y, width, height, clip_);
    clipping_ = true;
    // Nothing at all is drawn into an empty box
    clippedAway_ = clip_[2] <= 0 || clip_[3] <= 0;
    if (!clippedAway_) SetClip(clip_);
}

void TBatchCanvasDriver::SetTransform(float ix, float iy, float jx, float jy)
{
    ix_ = ix, iy_ = iy, jx_ = jx, jy_ = jy;
}

void TBatchCanvasDriver::SetLineWidth(float width)
{
    if (width == lineWidth_) return;
    Flush();
    lineWidth_ = width;
}

void TBatchCanvasDriver::Cls()
{
    Flush();
    FollowView();
    if (!Window() || clippedAway_) return;
    Clear(clsRed_, clsGreen_, clsBlue_, clipping_ ? clip_ : nullptr);
}

std::shared_ptr<TPixmap> TBatchCanvasDriver::GrabPixmap(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || !Window()) return nullptr;
    Flush();
    FollowView();
    int box[4];
    MapBox(x, y, width, height, box);
    auto grabbed = TPixmap::Create(std::max(1, box[2]), std::max(1, box[3]), PF_RGBA8888);
    if (!ReadBack(box[0], box[1], grabbed->width, grabbed->height, *grabbed)) return nullptr;
    if (grabbed->width == width && grabbed->height == height) return grabbed;
    return ResizePixmap(*grabbed, width, height);
}

//---- Runs

TDrawVertex TBatchCanvasDriver::Corner(float x, float y, float tx, float ty, float u, float v) const
{
    return TDrawVertex{x * ix_ + y * iy_ + tx, x * jx_ + y * jy_ + ty, red_, green_, blue_, alpha_, u, v};
}

TDrawVertex TBatchCanvasDriver::Point(float x, float y) const
{
    return TDrawVertex{x, y, red_, green_, blue_, alpha_, 0, 0};
}

// A shape joins an earlier run of its texture, blend and kind when it
// overlaps nothing queued since (PlaceQuad); a shape with no pixel centre
// of the picture in it is dropped (NaN corners fail every test and go to
// the back-end as they are)
void TBatchCanvasDriver::Queue(TTextureId texture, int blend, int primitive, const TDrawVertex* vertices, int count,
                               const std::uint16_t* indices, int indexCount)
{
    if (clippedAway_ || !Window()) return;
    QuadBox box{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (int i = 1; i < count; ++i) {
        box.minX = std::min(box.minX, vertices[i].x), box.maxX = std::max(box.maxX, vertices[i].x);
        box.minY = std::min(box.minY, vertices[i].y), box.maxY = std::max(box.maxY, vertices[i].y);
    }
    // A point or a line covers pixels around its vertices
    const float reach = primitive == PRIMITIVE_TRIANGLES ? 0.0f : std::max(lineWidth_, 1.0f);
    if (box.maxX + reach <= 0.0f || box.maxY + reach <= 0.0f || box.minX - reach >= float(width_) ||
        box.minY - reach >= float(height_))
        return;
    const TTextureId key = RunKey(texture, primitive);
    int k = PlaceQuad(runs_, key, blend, box, float(width_), float(height_));
    if (k < 0) {
        Flush();
        k = PlaceQuad(runs_, key, blend, box, float(width_), float(height_));
    }
    if (store_.empty()) MakeStore();
    RunStore& run = store_[std::size_t(k)];
    if (runs_.heads[std::size_t(k)].quads == 1) {
        run.primitive = primitive;
        run.vertices.clear();
        run.indices.clear();
    }
    const auto base = std::uint16_t(run.vertices.size());
    run.vertices.insert(run.vertices.end(), vertices, vertices + count);
    for (int i = 0; i < indexCount; ++i) run.indices.push_back(std::uint16_t(base + indices[i]));
}

// Room for a full run of quads in every run, so frames after the first
// allocate nothing
void TBatchCanvasDriver::MakeStore()
{
    store_.resize(kMaxQuadRuns);
    for (RunStore& run : store_) {
        run.vertices.reserve(kRunQuads * 4);
        run.indices.reserve(kRunQuads * 6);
    }
    drawing_.reserve(kMaxQuadRuns);
}

void TBatchCanvasDriver::DrawQuad(TTextureId texture, int blend, const TDrawVertex quad[4])
{
    static const std::uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    Queue(texture, blend, PRIMITIVE_TRIANGLES, quad, 4, kQuad, 6);
}

void TBatchCanvasDriver::Flush()
{
    if (runs_.count == 0) return;
    const std::size_t count = runs_.count;
    EmptyRuns(runs_);
    if (!Window()) return;
    drawing_.clear();
    for (std::size_t k = 0; k < count; ++k) {
        const RunHead& head = runs_.heads[k];
        const RunStore& s = store_[k];
        drawing_.push_back(TDrawRun{TextureOfKey(head.texture), head.blend, s.primitive, head.alone, s.vertices.data(),
                                    int(s.vertices.size()), s.indices.data(), int(s.indices.size())});
    }
    DrawRuns(drawing_.data(), int(drawing_.size()), lineWidth_);
}

void TBatchCanvasDriver::ForgetTexture(TTextureId texture)
{
    for (std::size_t k = 0; k < runs_.count; ++k)
        if (runs_.heads[k].texture == texture) {
            Flush();
            return;
        }
}

void TBatchCanvasDriver::DropTexture(TTextureId texture, bool displayAlive)
{
    if (!texture) return;
    if (displayAlive) ForgetTexture(texture);
    ReleaseTexture(texture, displayAlive);
}

} // namespace engine

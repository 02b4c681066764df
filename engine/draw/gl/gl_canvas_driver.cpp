#include "engine/draw/gl/gl_canvas_driver.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/display/display.h"
#include "engine/display/gl_graphics_driver.h"

namespace engine {

namespace {

int Clamp255(int value) { return std::clamp(value, 0, 255); }

// NaN and values below 0 give 0, values above 1 give 1
float ClampAlpha(float alpha)
{
    if (!(alpha > 0.0f)) return 0.0f;
    return alpha > 1.0f ? 1.0f : alpha;
}


} // namespace

std::vector<TGraphicsMode> TGLCanvasDriver::GraphicsModes() { return GLGraphicsDriver().GraphicsModes(); }

std::shared_ptr<TGraphics> TGLCanvasDriver::CreateGraphics(int width, int height, int depth, int hertz, int flags)
{
    std::shared_ptr<TGraphics> window = GLGraphicsDriver().CreateGraphics(width, height, depth, hertz, flags);
    if (!window) return nullptr;
    return TCanvasGraphics::Create(window, this);
}

void TGLCanvasDriver::SetGraphics(std::shared_ptr<TGraphics> graphics)
{
    auto canvas = std::dynamic_pointer_cast<TCanvasGraphics>(graphics);
    if (!canvas) {
        DropOrFlush();
        GLGraphicsDriver().SetGraphics(nullptr);
        TCanvasGraphics::ClearCurrent();
        current_.reset();
        return;
    }
    DropOrFlush();
    current_ = canvas;
    GLGraphicsDriver().SetGraphics(canvas->_graphics);
    ForgetState();
    SetProjection();
    canvas->MakeCurrent();
}

// Quads queued for a window still open go to it; a closed window's context
// went with it, and so do its quads
void TGLCanvasDriver::DropOrFlush()
{
    auto* window = current_ ? dynamic_cast<TGLGraphics*>(current_->_graphics.get()) : nullptr;
    if (window && window->Window()) Flush();
    runs_.count = 0;
}

void TGLCanvasDriver::Flip(int sync)
{
    Flush();
    GLGraphicsDriver().Flip(sync);
    FollowView();
}

void TGLCanvasDriver::FollowView()
{
    if (!current_) return;
    auto* window = dynamic_cast<TGLGraphics*>(current_->_graphics.get());
    if (!window) return;
    platform::ViewRect view = window->View();
    if (view.x == viewX_ && view.y == viewY_ && view.w == viewW_ && view.h == viewH_ &&
        view.drawableHeight == drawableH_)
        return;
    SetProjection();
    SetViewport(current_->viewport_x, current_->viewport_y, current_->viewport_w, current_->viewport_h);
}

void TGLCanvasDriver::ForgetState()
{
    state_ = GlState{};
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

// Y grows downward from the top of the picture; the picture fills the
// window's view rectangle (all of it, but for a letterboxed full screen)
void TGLCanvasDriver::SetProjection()
{
    int depth, hertz, flags;
    current_->GetSettings(width_, height_, depth, hertz, flags);
    auto* window = dynamic_cast<TGLGraphics*>(current_->_graphics.get());
    platform::ViewRect view = window ? window->View() : platform::ViewRect{0, 0, width_, height_, width_, height_};
    viewX_ = view.x, viewY_ = view.y, viewW_ = view.w, viewH_ = view.h, drawableH_ = view.drawableHeight;

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    SetScissor(false);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width_, height_, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(viewX_, drawableH_ - viewY_ - viewH_, viewW_, viewH_);
}

// A box of the picture in the back end's bottom-up window coordinates
void TGLCanvasDriver::MapBox(int x, int y, int w, int h, int box[4]) const
{
    double sx = width_ ? double(viewW_) / width_ : 1.0, sy = height_ ? double(viewH_) / height_ : 1.0;
    box[0] = viewX_ + int(std::lround(x * sx));
    box[1] = drawableH_ - viewY_ - int(std::lround((y + h) * sy));
    box[2] = int(std::lround(w * sx));
    box[3] = int(std::lround(h * sy));
}

void TGLCanvasDriver::SetBlend(int mode)
{
    if (mode == state_.blend) return;
    Flush();
    state_.blend = mode;
    if (mode == BLEND_MASK) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GEQUAL, 0.5f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    switch (mode) {
    case BLEND_ALPHA: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case BLEND_LIGHT: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case BLEND_SHADE: glEnable(GL_BLEND); glBlendFunc(GL_DST_COLOR, GL_ZERO); break;
    default: glDisable(GL_BLEND); break;   // mask, solid and anything unknown
    }
}

void TGLCanvasDriver::SetAlpha(float alpha)
{
    alpha_ = int(ClampAlpha(alpha) * 255.0f);
    state_.colourSent = false;
}

void TGLCanvasDriver::SetColor(int red, int green, int blue)
{
    red_ = Clamp255(red), green_ = Clamp255(green), blue_ = Clamp255(blue);
    state_.colourSent = false;
}

void TGLCanvasDriver::SendColour()
{
    if (state_.colourSent) return;
    glColor4ub(GLubyte(red_), GLubyte(green_), GLubyte(blue_), GLubyte(alpha_));
    state_.colourSent = true;
}

void TGLCanvasDriver::SetScissor(bool on)
{
    if (state_.scissor == int(on)) return;
    if (on) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
    state_.scissor = int(on);
}

void TGLCanvasDriver::SetClsColor(int red, int green, int blue)
{
    glClearColor(Clamp255(red) / 255.0f, Clamp255(green) / 255.0f, Clamp255(blue) / 255.0f, 1.0f);
}

void TGLCanvasDriver::SetViewport(int x, int y, int width, int height)
{
    Flush();
    if (x == 0 && y == 0 && width == width_ && height == height_) {
        SetScissor(false);
        return;
    }
    int box[4];
    MapBox(x, y, width, height, box);
    SetScissor(true);
    glScissor(box[0], box[1], std::max(0, box[2]), std::max(0, box[3]));
}

void TGLCanvasDriver::SetTransform(float ix, float iy, float jx, float jy)
{
    ix_ = ix, iy_ = iy, jx_ = jx, jy_ = jy;
}

void TGLCanvasDriver::SetLineWidth(float width)
{
    if (width == state_.lineWidth) return;
    Flush();
    glLineWidth(width);
    state_.lineWidth = width;
}

void TGLCanvasDriver::Cls()
{
    Flush();
    glClear(GL_COLOR_BUFFER_BIT);
}

void TGLCanvasDriver::Vertex(float x, float y, float tx, float ty) const
{
    glVertex2f(x * ix_ + y * iy_ + tx, x * jx_ + y * jy_ + ty);
}

void TGLCanvasDriver::Plot(float x, float y)
{
    Flush();
    DisableTexturing();
    SendColour();
    glBegin(GL_POINTS);
    glVertex2f(x + 0.5f, y + 0.5f);
    glEnd();
}

void TGLCanvasDriver::DrawLine(float x0, float y0, float x1, float y1, float tx, float ty)
{
    Flush();
    DisableTexturing();
    SendColour();
    glBegin(GL_LINES);
    Vertex(x0, y0, tx + 0.5f, ty + 0.5f);
    Vertex(x1, y1, tx + 0.5f, ty + 0.5f);
    glEnd();
}

void TGLCanvasDriver::DrawRect(float x0, float y0, float x1, float y1, float tx, float ty)
{
    Flush();
    DisableTexturing();
    SendColour();
    glBegin(GL_QUADS);
    Vertex(x0, y0, tx, ty);
    Vertex(x1, y0, tx, ty);
    Vertex(x1, y1, tx, ty);
    Vertex(x0, y1, tx, ty);
    glEnd();
}

void TGLCanvasDriver::DrawOval(float x0, float y0, float x1, float y1, float tx, float ty)
{
    float xr = (x1 - x0) * 0.5f, yr = (y1 - y0) * 0.5f;
    float cx = x0 + xr, cy = y0 + yr;
    int segments = std::max(int(std::fabs(xr) + std::fabs(yr)), 12) & ~3;
    Flush();
    DisableTexturing();
    SendColour();
    glBegin(GL_POLYGON);
    for (int i = 0; i < segments; ++i) {
        double a = i * 2.0 * 3.14159265358979323846 / segments;
        Vertex(cx + xr * float(std::cos(a)), cy - yr * float(std::sin(a)), tx, ty);
    }
    glEnd();
}

void TGLCanvasDriver::DrawPoly(const std::vector<float>& points, float hx, float hy, float tx, float ty)
{
    if (points.size() < 6 || points.size() % 2 != 0) return;
    Flush();
    DisableTexturing();
    SendColour();
    glBegin(GL_POLYGON);
    for (std::size_t i = 0; i < points.size(); i += 2) Vertex(points[i] + hx, points[i + 1] + hy, tx, ty);
    glEnd();
}

void TGLCanvasDriver::DrawPixmap(const TPixmap& pixmap, int x, int y)
{
    std::shared_ptr<TPixmap> rgba = pixmap.format == PF_RGBA8888 ? nullptr : pixmap.Convert(PF_RGBA8888);
    const TPixmap& p = rgba ? *rgba : pixmap;
    Flush();
    int previous = state_.blend;
    SetBlend(BLEND_SOLID);
    DisableTexturing();
    double sx = double(viewW_) / width_, sy = double(viewH_) / height_;
    // A raster position inside the view, then moved without clipping
    glRasterPos2f(0.0f, 0.0f);
    glBitmap(0, 0, 0, 0, float(x * sx), float(-y * sy), nullptr);
    glPixelZoom(float(sx), float(-sy));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, p.pitch / 4);
    glDrawPixels(p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelZoom(1.0f, 1.0f);
    SetBlend(previous);
}

std::shared_ptr<TPixmap> TGLCanvasDriver::GrabPixmap(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0) return nullptr;
    Flush();
    int previous = state_.blend;
    SetBlend(BLEND_SOLID);
    int box[4];
    MapBox(x, y, width, height, box);
    auto grabbed = TPixmap::Create(std::max(1, box[2]), std::max(1, box[3]), PF_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, grabbed->pitch / 4);
    glReadPixels(box[0], box[1], grabbed->width, grabbed->height, GL_RGBA, GL_UNSIGNED_BYTE, grabbed->pixels);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    SetBlend(previous);
    // The back end reads bottom-up
    auto upright = TPixmap::Create(grabbed->width, grabbed->height, PF_RGBA8888);
    for (int row = 0; row < grabbed->height; ++row)
        std::copy_n(grabbed->PixelPtr(0, grabbed->height - 1 - row), grabbed->width * 4, upright->PixelPtr(0, row));
    if (upright->width == width && upright->height == height) return upright;
    return ResizePixmap(*upright, width, height);
}

void TGLCanvasDriver::BindTexture(unsigned name)
{
    if (!state_.texturing) {
        glEnable(GL_TEXTURE_2D);
        state_.texturing = true;
    }
    if (state_.texture != name) {
        glBindTexture(GL_TEXTURE_2D, name);
        state_.texture = name;
    }
}

void TGLCanvasDriver::DisableTexturing()
{
    if (!state_.texturing) return;
    glDisable(GL_TEXTURE_2D);
    state_.texturing = false;
}

void TGLCanvasDriver::ForgetTexture(unsigned name)
{
    if (Queued(name)) Flush();
    if (state_.texture == name) state_.texture = 0;
}

void TGLCanvasDriver::QueueQuad(unsigned texture, float x0, float y0, float x1, float y1, float tx, float ty,
                                float umax, float vmax)
{
    const float local[4][4] = {{x0, y0, 0.0f, 0.0f}, {x1, y0, umax, 0.0f}, {x1, y1, umax, vmax}, {x0, y1, 0.0f, vmax}};
    QuadVertex corners[4];
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const float* l = local[i];
        float x = l[0] * ix_ + l[1] * iy_ + tx, y = l[0] * jx_ + l[1] * jy_ + ty;
        corners[i] = {x, y, l[2], l[3], {GLubyte(red_), GLubyte(green_), GLubyte(blue_), GLubyte(alpha_)}};
        if (i == 0 || x < minX) minX = x;
        if (i == 0 || x > maxX) maxX = x;
        if (i == 0 || y < minY) minY = y;
        if (i == 0 || y > maxY) maxY = y;
    }
    // No pixel centre of the picture lies in a quad beyond its edges (NaN
    // corners fail every test and go to the back-end as before)
    if (maxX <= 0.0f || maxY <= 0.0f || minX >= float(width_) || minY >= float(height_)) return;
    const QuadBox box{minX, minY, maxX, maxY};
    int k = PlaceQuad(runs_, texture, 0, box, float(width_), float(height_));
    if (k < 0) {
        Flush();
        k = PlaceQuad(runs_, texture, 0, box, float(width_), float(height_));
    }
    if (runVertices_.size() < kMaxQuadRuns) runVertices_.resize(kMaxQuadRuns);
    std::vector<QuadVertex>& vertices = runVertices_[k];
    if (runs_.heads[k].quads == 1) vertices.clear();
    vertices.insert(vertices.end(), corners, corners + 4);
}

bool TGLCanvasDriver::Queued(unsigned texture) const
{
    for (std::size_t k = 0; k < runs_.count; ++k)
        if (runs_.heads[k].texture == texture) return true;
    return false;
}

bool TGLCanvasDriver::LandsOnWholePixels(float x0, float y0, float x1, float y1, float tx, float ty, int texelsW,
                                         int texelsH) const
{
    if (ix_ != 1.0f || iy_ != 0.0f || jx_ != 0.0f || jy_ != 1.0f) return false;
    if (viewW_ != width_ || viewH_ != height_) return false;
    if (x1 - x0 != float(texelsW) || y1 - y0 != float(texelsH)) return false;
    float left = x0 + tx, top = y0 + ty;
    // Far from the picture a float holds no fraction anyway; leave those alone
    if (!(std::fabs(left) < 65536.0f && std::fabs(top) < 65536.0f)) return false;
    return left == std::floor(left) && top == std::floor(top);
}

void TGLCanvasDriver::FlushIfQueued(unsigned texture)
{
    if (Queued(texture)) Flush();
}

void TGLCanvasDriver::Flush()
{
    if (runs_.count == 0) return;
    if (!state_.arrays) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        state_.arrays = true;
    }
    for (std::size_t k = 0; k < runs_.count; ++k) {
        const std::vector<QuadVertex>& vertices = runVertices_[k];
        BindTexture(unsigned(runs_.heads[k].texture));
        const QuadVertex* first = vertices.data();
        glVertexPointer(2, GL_FLOAT, sizeof(QuadVertex), &first->x);
        glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), &first->u);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(QuadVertex), first->rgba);
        glDrawArrays(GL_QUADS, 0, GLsizei(vertices.size()));
    }
    runs_.count = 0;
    // The colour array leaves the context's current colour undefined
    state_.colourSent = false;
}

TGLCanvasDriver* GLCanvasDriver()
{
    static TGLCanvasDriver driver;
    return &driver;
}

} // namespace engine

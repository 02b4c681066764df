/*
 * Keeps one drawing state current at a time and routes every global drawing call through it to
 * that state's back-end driver. Each Set function stores its value in the current state and passes
 * it to the driver, while rotation and scale become a 2 x 2 matrix that goes to the driver and to
 * any registered transform listener. Origin and handle are kept only here and folded into the
 * coordinates each primitive sends. Until MakeCurrent runs, every global call does nothing or
 * returns null.
 */
#include "engine/draw/canvas.h"

#include <cmath>

#include "engine/draw/font.h"
#include "engine/runtime/text.h"

namespace engine {

namespace {

// The state the global operations act on; null before the first MakeCurrent and after
// ClearCurrent, or after Close of the current state.
TCanvasGraphics* gCurrent = nullptr;
TransformListener gTransformListener = nullptr;

// Rebuilds the matrix from rotation and scale and caches its four entries in the state, for
// primitives that compute points themselves, then tells the driver and the listener. Example:
// rotation 90 and scale (2, 1) give ix 0, iy -1, jx 2, jy 0.
void SendTransform(TCanvasGraphics& c)
{
    TMatrix2 m = RotationScale(c.tform_rot, c.tform_scale_x, c.tform_scale_y);
    c.tform_ix = m.ix, c.tform_iy = m.iy, c.tform_jx = m.jx, c.tform_jy = m.jy;
    c._driver->SetTransform(c.tform_ix, c.tform_iy, c.tform_jx, c.tform_jy);
    if (gTransformListener) gTransformListener(c.tform_ix, c.tform_iy, c.tform_jx, c.tform_jy);
}

} // namespace

// SinDeg and CosDeg, exact for the whole degrees the game turns by, so the
// collision layers see the same corners on every machine
TMatrix2 RotationScale(float degrees, float scaleX, float scaleY)
{
    // A local point (x, y) maps to (x·ix + y·iy, x·jx + y·jy), so the scale acts along the local
    // axes before the turn.
    float sn = float(SinDeg(degrees)), cs = float(CosDeg(degrees));
    return {cs * scaleX, -sn * scaleY, sn * scaleX, cs * scaleY};
}

std::shared_ptr<TCanvasGraphics> TCanvasGraphics::Create(std::shared_ptr<TGraphics> graphics, TCanvasDriver* driver)
{
    auto canvas = std::make_shared<TCanvasGraphics>();
    int depth, hertz, flags;
    // The viewport starts as the whole display as the graphics object reports it; depth, hertz and
    // flags are read only to fill the call.
    graphics->GetSettings(canvas->viewport_w, canvas->viewport_h, depth, hertz, flags);
    canvas->_graphics = std::move(graphics);
    // A plain pointer: the state does not own its driver.
    canvas->_driver = driver;
    // Every display starts with the one built-in font, made on the first opening
    canvas->image_font = DefaultImageFont();
    return canvas;
}

void TCanvasGraphics::GetSettings(int& width, int& height, int& depth, int& hertz, int& flags)
{
    // With no graphics object, every output is zero.
    if (_graphics) _graphics->GetSettings(width, height, depth, hertz, flags);
    else width = height = depth = hertz = flags = 0;
}

void TCanvasGraphics::Close()
{
    // Clearing the global pointer first keeps later global calls from reaching a closed display.
    if (gCurrent == this) ClearCurrent();
    if (_graphics) _graphics->Close();
}

void TCanvasGraphics::Validate()
{
    // Resends every stored driver-side value, so switching to this state restores its look on the
    // driver.
    _driver->SetBlend(blend_mode);
    _driver->SetColor(color_red, color_green, color_blue);
    _driver->SetAlpha(color_alpha);
    _driver->SetClsColor(clscolor_red, clscolor_green, clscolor_blue);
    _driver->SetLineWidth(line_width);
    SendTransform(*this);
    _driver->SetViewport(viewport_x, viewport_y, viewport_w, viewport_h);
    // Origin, handle and font live in this state alone; the primitives read them
}

void TCanvasGraphics::MakeCurrent()
{
    gCurrent = this;
    Validate();
    // _setup makes the buffer clearing happen once per state; later calls only revalidate.
    if (_setup) return;
    // Both buffers start in the Cls colour
    _driver->Cls();
    // Each Cls and Flip pair clears one buffer and brings it forward, so two rounds cover both.
    _driver->Flip(0);
    _driver->Cls();
    _driver->Flip(0);
    _setup = 1;
}

void TCanvasGraphics::ClearCurrent() { gCurrent = nullptr; }
TCanvasGraphics* TCanvasGraphics::Current() { return gCurrent; }

TCanvasGraphics* CurrentCanvas() { return gCurrent; }
TCanvasDriver* CurrentCanvasDriver() { return gCurrent ? gCurrent->_driver : nullptr; }
void SetTransformListener(TransformListener listener) { gTransformListener = listener; }

void Cls()
{
    if (gCurrent) gCurrent->_driver->Cls();
}

void SetColor(int red, int green, int blue)
{
    if (!gCurrent) return;
    gCurrent->color_red = red;
    gCurrent->color_green = green;
    gCurrent->color_blue = blue;
    gCurrent->_driver->SetColor(red, green, blue);
}

void SetAlpha(float alpha)
{
    if (!gCurrent) return;
    gCurrent->color_alpha = alpha;
    gCurrent->_driver->SetAlpha(alpha);
}

void SetBlend(int mode)
{
    if (!gCurrent) return;
    gCurrent->blend_mode = mode;
    gCurrent->_driver->SetBlend(mode);
}

void SetRotation(float angle)
{
    if (!gCurrent) return;
    gCurrent->tform_rot = angle;
    SendTransform(*gCurrent);
}

void SetScale(float scaleX, float scaleY)
{
    if (!gCurrent) return;
    gCurrent->tform_scale_x = scaleX;
    gCurrent->tform_scale_y = scaleY;
    SendTransform(*gCurrent);
}

void SetHandle(float x, float y)
{
    if (!gCurrent) return;
    // Stored negated so the primitives use it directly as the local top-left corner: handle (10,
    // 5) starts a rectangle at local (-10, -5).
    gCurrent->handle_x = -x;
    gCurrent->handle_y = -y;
}

void SetOrigin(float x, float y)
{
    if (!gCurrent) return;
    gCurrent->origin_x = x;
    gCurrent->origin_y = y;
}

void SetClsColor(int red, int green, int blue)
{
    if (!gCurrent) return;
    gCurrent->clscolor_red = red;
    gCurrent->clscolor_green = green;
    gCurrent->clscolor_blue = blue;
    gCurrent->_driver->SetClsColor(red, green, blue);
}

void SetViewport(int x, int y, int width, int height)
{
    if (!gCurrent) return;
    gCurrent->viewport_x = x;
    gCurrent->viewport_y = y;
    gCurrent->viewport_w = width;
    gCurrent->viewport_h = height;
    gCurrent->_driver->SetViewport(x, y, width, height);
}

void SetLineWidth(float width)
{
    if (!gCurrent) return;
    gCurrent->line_width = width;
    gCurrent->_driver->SetLineWidth(width);
}

void Plot(float x, float y)
{
    // Only the origin is added here; the handle is not.
    if (gCurrent) gCurrent->_driver->Plot(x + gCurrent->origin_x, y + gCurrent->origin_y);
}

void DrawRect(float x, float y, float width, float height)
{
    if (!gCurrent) return;
    const TCanvasGraphics& c = *gCurrent;
    // The local shape runs from the negated handle to it plus the size, with position plus origin
    // as the translation, so rotation and scale turn it about the handle point.
    c._driver->DrawRect(c.handle_x, c.handle_y, c.handle_x + width, c.handle_y + height, x + c.origin_x,
                        y + c.origin_y);
}

void DrawOval(float x, float y, float width, float height)
{
    if (!gCurrent) return;
    const TCanvasGraphics& c = *gCurrent;
    c._driver->DrawOval(c.handle_x, c.handle_y, c.handle_x + width, c.handle_y + height, x + c.origin_x,
                        y + c.origin_y);
}

void DrawLine(float x, float y, float x2, float y2, bool drawLastPixel)
{
    if (!gCurrent) return;
    const TCanvasGraphics& c = *gCurrent;
    // The line goes as a local segment from the handle to the handle plus (x2 - x, y2 - y),
    // translated to the start point; from (0, 0) to (10, 0) with no handle gives local (0, 0)-(10,
    // 0) at the origin.
    float lx = c.handle_x + x2 - x, ly = c.handle_y + y2 - y;
    float tx = x + c.origin_x, ty = y + c.origin_y;
    c._driver->DrawLine(c.handle_x, c.handle_y, lx, ly, tx, ty);
    if (!drawLastPixel) return;
    // The end point, through the same transform as the line
    float px = lx * c.tform_ix + ly * c.tform_iy + tx;
    float py = lx * c.tform_jx + ly * c.tform_jy + ty;
    c._driver->Plot(px, py);
}

void DrawPoly(const std::vector<float>& points, float x, float y)
{
    if (!gCurrent) return;
    const TCanvasGraphics& c = *gCurrent;
    // The points stay relative; the handle and the translated position go alongside them.
    c._driver->DrawPoly(points, c.handle_x, c.handle_y, x + c.origin_x, y + c.origin_y);
}

void DrawPixmap(const TPixmap& pixmap, int x, int y)
{
    // The position goes through as given, with no origin or handle added.
    if (gCurrent) gCurrent->_driver->DrawPixmap(pixmap, x, y);
}

std::shared_ptr<TPixmap> GrabPixmap(int x, int y, int width, int height)
{
    return gCurrent ? gCurrent->_driver->GrabPixmap(x, y, width, height) : nullptr;
}

} // namespace engine

// The sky and dune rows that scroll behind the title and every run, and the
// pulsing sun.
#include <cmath>

#include "engine/display/display.h"
#include "engine/draw/canvas.h"
#include "engine/draw/image.h"
#include "engine/input/input.h"
#include "engine/random/random.h"
#include "game/flow/game.h"

namespace game {

using namespace engine;

namespace {

constexpr int kRows = 25;
constexpr int kWrap = 8000;   // a whole number of screen widths at every row speed
constexpr int kBarWidth = 800;
constexpr float kSunX = 700, kSunY = 60;

// Rows 14 to 19 are the dunes, each nearer one faster; the rest drift slowly
double RowSpeed(int row) { return (row >= 14 && row <= 19) ? 0.2 * (row - 13) : 0.1; }

// The sky, rows 0 to 13, scrolls as one: the rows' bars reach down to here
constexpr int kSkyRows = 14;
constexpr int kSkyHeight = kSkyRows * 32;

void DrawRow(Game& g, int r, int offset)
{
    if (r <= 13) SetColor(100, 100 + 4 * r, 255);
    else SetColor(255, 200, 100);
    SetAlpha(0.75f - r / 100.0f);
    float y = float((r - 1) * 32);
    DrawImage(*g.res.barImage, float(-offset - kBarWidth), y, 0);
    DrawImage(*g.res.barImage, float(-offset), y, 0);
    DrawImage(*g.res.barImage, float(-offset + kBarWidth), y, 0);
}

// Only a picture shown pixel for pixel, cleared whole, keeps the sky's
// pixels exact: the bars then land on whole pixels and the strip copies them
bool SkyCanBeMade(const Game& g)
{
    const TCanvasGraphics* c = CurrentCanvas();
    return c && g.saved.screenDepth == 0 && c->viewport_x == 0 && c->viewport_y == 0 &&
           c->viewport_w == GraphicsWidth() && c->viewport_h == GraphicsHeight() && c->origin_x == 0 &&
           c->origin_y == 0;
}

// The sky's rows blended over the cleared picture once, read back: each
// frame then draws it as one opaque strip instead of 42 blended bars.
// Blending works pixel by pixel, so the strip holds exactly the pixels the
// rows would give, at every scroll offset. The frame is cleared again after.
void MakeSky(Game& g)
{
    for (int r = 0; r < kSkyRows; ++r) DrawRow(g, r, 0);
    std::shared_ptr<TPixmap> pixels = GrabPixmap(0, 0, kBarWidth, kSkyHeight);
    Cls();
    ResetDrawState();
    if (!pixels) return;
    g.backdrop.sky = CreateImage(kBarWidth, kSkyHeight, 1, 0);
    g.backdrop.sky->SetPixmap(0, pixels);
    g.backdrop.skyGeneration = GraphicsGeneration();
}

// A display's first frame draws the rows; the sky is made on its second,
// off the path to the first picture
bool SkyReady(Game& g)
{
    Backdrop& b = g.backdrop;
    if (b.sky && b.skyGeneration == GraphicsGeneration()) return SkyCanBeMade(g);
    if (!SkyCanBeMade(g)) return false;
    if (b.skyDue) MakeSky(g);
    b.skyDue = !b.skyDue;
    return b.sky && b.skyGeneration == GraphicsGeneration();
}

// Two copies of the strip meet where it wraps
void DrawSky(Game& g, int offset)
{
    SetBlend(BLEND_SOLID);
    DrawImage(*g.backdrop.sky, float(-offset), 0, 0);
    DrawImage(*g.backdrop.sky, float(-offset + kBarWidth), 0, 0);
    SetBlend(BLEND_ALPHA);
}

void DrawRows(Game& g)
{
    int first = 0;
    if (SkyReady(g)) {
        DrawSky(g, BackdropRowOffset(g.backdrop.scrollPos, 0));
        first = kSkyRows;
    }
    for (int r = first; r < kRows; ++r) DrawRow(g, r, BackdropRowOffset(g.backdrop.scrollPos, r));
}

// Still in the colour of the last row
void DrawSunDisc(Game& g)
{
    SetAlpha(0.75f);
    DrawImage(*g.res.gfxSheet, kSunX, kSunY, 30);
}

void DrawSunRays(Game& g)
{
    const play::SunPulse& sun = g.backdrop.sun;
    TImage& gfx = *g.res.gfxSheet;
    SetAlpha(0.5f);
    SetScale(sun.scaleX, sun.scaleY);
    SetRotation(float(sun.frameCounter));
    DrawImage(gfx, kSunX, kSunY, 31);
    SetAlpha(0.25f);
    // The second layer swaps the axes and turns the other way
    SetScale(2.3f - sun.scaleY, 2.3f - sun.scaleX);
    SetRotation(float(-sun.frameCounter));
    DrawImage(gfx, kSunX, kSunY, 31);
    ResetDrawState();
}

void ScrollRows(Game& g)
{
    g.backdrop.scrollPos += 4;
    if (g.backdrop.scrollPos > kWrap) g.backdrop.scrollPos -= kWrap;
    DrawRows(g);
}

} // namespace

int BackdropRowOffset(int scrollPos, int row) { return int(std::fmod(scrollPos * RowSpeed(row), 800.0)); }

void StepBackdrop(Game& g)
{
    ScrollRows(g);
    DrawSunDisc(g);
    play::StepSun(g.backdrop.sun, gRandom);
    g.shotPending = TakeMouseHits(MOUSE_LEFT);
    DrawSunRays(g);
}

void RunBackdrop::BeforeSun()
{
    ScrollRows(g_);
    DrawSunDisc(g_);
}

void RunBackdrop::AfterSun() { DrawSunRays(g_); }

} // namespace game

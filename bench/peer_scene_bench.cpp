// The side-by-side scene drawn through this engine's public drawing calls,
// for comparing with the same scene in other engines (bench/compare_peers.py
// runs them in turn): an 800 x 600 window cleared to black; a strip drawn
// 75 times (25 tinted rows, three copies each, scrolling at the row's
// speed, alpha 0.75 - row / 100); three 64 x 64 sun layers at (700, 60)
// scaled 1.2 and turned with the frame; then N rotated 8 x 8 sprites spread
// over the screen, each turning at its own rate. Alpha blending throughout.
//
// Settings come from the environment, as the other programs take them:
//   PEER_N        sprites (default 0)
//   PEER_MODE     uncapped, or cap for a 60 fps sleep limiter
//   PEER_WARM     seconds of warm-up before the window (default 1)
//   PEER_DUR      seconds in the window (default 10)
//   PEER_ASSETS   folder with bar.png, sun.png and particle.png (default assets)
//   PEER_RENDERER 0 OpenGL (default), 1 the SDL 2D renderer
// Draws on $DISPLAY when it is set, otherwise starts its own Xvfb.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/frame_window.h"
#include "engine/display/display.h"
#include "engine/draw/canvas.h"
#include "engine/draw/gl/gl_canvas_driver.h"
#include "engine/draw/image.h"
#include "engine/draw/pixmap_loader.h"
#include "engine/draw/sdl/sdl_canvas_driver.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "tests/support/xvfb.h"

using namespace engine;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

struct TSceneArt {
    std::shared_ptr<TImage> strip, sun, sprite;
};

std::shared_ptr<TImage> Load(const std::string& folder, const char* file)
{
    std::shared_ptr<TImage> image = LoadImage(folder + "/" + file);
    if (!image) std::fprintf(stderr, "Unable to load %s/%s\n", folder.c_str(), file);
    return image;
}

// The rows fill the screen from y = -32 in steps of 32; the dunes (rows 14
// to 19) scroll faster the nearer they are
void DrawStrips(TImage& strip, long frame)
{
    const double counter = 4.0 * double(frame);
    SetRotation(0);
    SetScale(1, 1);
    for (int r = 0; r < 25; ++r) {
        double speed = (r >= 14 && r <= 19) ? 0.2 * (r - 13) : 0.1;
        double o = std::fmod(counter * speed, 800.0);
        if (r <= 13) SetColor(100, 100 + 4 * r, 255);
        else SetColor(255, 200, 100);
        SetAlpha(0.75f - float(r) / 100.0f);
        float y = float(r - 1) * 32.0f;
        for (double x : {-o - 800, -o, -o + 800}) DrawImage(strip, float(x), y);
    }
}

// Three layers on one centre, a degree a frame one way, the other way and
// twice as fast
void DrawSuns(TImage& sun, long frame)
{
    const float alphas[3] = {0.75f, 0.5f, 0.25f};
    const float turns[3] = {1, -1, 2};
    SetColor(255, 255, 255);
    SetScale(1.2f, 1.2f);
    for (int k = 0; k < 3; ++k) {
        SetAlpha(alphas[k]);
        SetRotation(float(double(frame) * turns[k]));
        DrawImage(sun, 700, 60);
    }
}

// Spread by a low-discrepancy sequence so no two sprites stack
void DrawSprites(TImage& sprite, long frame, int count)
{
    SetScale(1, 1);
    SetAlpha(0.8f);
    for (int i = 0; i < count; ++i) {
        double fx = std::fmod(i * 0.7548776662466927, 1.0);
        double fy = std::fmod(i * 0.5698402909980532, 1.0);
        float radians = float(i * 0.1 + double(frame) * 0.02 * (1 + i % 3));
        SetRotation(float(radians * kDegreesPerRadian));
        DrawImage(sprite, float(fx * 800.0), float(fy * 600.0));
    }
}

bool OpenDisplay(int renderer)
{
    if (renderer == 1) SetGraphicsDriver(SDLCanvasDriver(), GRAPHICS_BACKBUFFER);
    else SetGraphicsDriver(GLCanvasDriver(), GRAPHICS_BACKBUFFER);
    if (!OpenGraphics(800, 600, 0, 60, 0)) {
        std::fprintf(stderr, "Unable to open the display: %s\n", GraphicsError().c_str());
        return false;
    }
    SetBlend(BLEND_ALPHA);
    SetClsColor(0, 0, 0);
    return true;
}

} // namespace

int main()
{
    const int count = int(bench::EnvNumber("PEER_N", 0));
    const std::string mode = bench::EnvText("PEER_MODE", "uncapped");
    const std::string assets = bench::EnvText("PEER_ASSETS", "assets");
    const int renderer = int(bench::EnvNumber("PEER_RENDERER", 0));

    testsupport::XServer server;
    std::string error;
    const bool ownServer = std::getenv("DISPLAY") == nullptr;
    if (ownServer && !testsupport::StartXvfb(1024, 768, 24, server, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!platform::Startup(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    RegisterPixmapLoaders();
    if (!OpenDisplay(renderer)) return 1;
    TSceneArt art{Load(assets, "bar.png"), Load(assets, "sun.png"), Load(assets, "particle.png")};
    if (!art.strip || !art.sun || !art.sprite) return 1;
    SetImageHandle(*art.sun, 32, 32);
    SetImageHandle(*art.sprite, 4, 4);

    bench::TFrameWindow window(bench::EnvNumber("PEER_WARM", 1), bench::EnvNumber("PEER_DUR", 10));
    bench::TSleepLimiter limiter;
    for (long frame = 0;; ++frame) {
        KeyIsDown(KEY_ESCAPE);   // takes the window's events, as a game's frame would
        Cls();
        DrawStrips(*art.strip, frame);
        DrawSuns(*art.sun, frame);
        DrawSprites(*art.sprite, frame, count);
        Flip(0);
        if (!window.FrameDone()) break;
        if (mode == "cap") limiter.Pace();
    }
    std::string tag = "peer=ours" + std::to_string(renderer) + " N=" + std::to_string(count) + " mode=" + mode;
    std::printf("%s\n", window.ResultLine(tag).c_str());
    std::fflush(stdout);

    art = {};
    CloseGraphics();
    platform::Shutdown();
    if (ownServer) testsupport::StopXvfb(server);
    return 0;
}

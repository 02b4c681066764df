// Playing a recorded run again: the same frames the game stepped, from the
// same start with the same input, on the art the run was played with.
// Needs no display: without one it draws on a headless canvas (below).
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/draw/canvas.h"
#include "game/play/recording.h"

namespace play {

struct ReplayResult {
    bool ok = false;
    std::string error;   // why the recording cannot be the run it claims to be
    RunOutcome outcome;  // what the replay came to (frames stepped so far when not ok)
};

// Called after each replayed frame, before the Escape test (to take a picture)
using ReplayFrameHook = std::function<void(const RunState& run, int frame)>;

// Steps the recording's frames and checks that the run goes on through all
// but the last and ends in the last, as the recording says it ended. The
// outcome is the replay's own; comparing it with the recording's claim is
// the caller's (VerifyRun below does both).
ReplayResult ReplayRun(const RunRecording& recording, const RunArt& art, RunScenery* scenery = nullptr,
                       const ReplayFrameHook& afterFrame = nullptr);

// A replay whose outcome is exactly the one the recording claims
ReplayResult VerifyRun(const RunRecording& recording, const RunArt& art);

// The three sheets a run draws and collides with, loaded from a folder
// holding the shipped art (varnicka.png, gfx.png, particles.png) as the game
// loads them: masked by magenta, handles at the centre. Empty sheets and
// an error naming the file when one cannot be loaded.
RunArt LoadRunArt(const std::string& folder, std::string& error);
// Where a program finds that art without being told: the first of
// <its folder>/system/m013, <its folder>/../stage/system/m013 (the build
// tree), <its folder>/../share/varnick-score-server (the server's install)
// and <its folder>/../share/games/varnick-bozzle/system/m013 (the game's)
// that holds gfx.png; the last when none does
std::string DefaultArtFolder();

//---- A canvas without a display

// The drawing state's rotation and scale feed the collision layers, so a
// run needs a current canvas even when nothing is to be seen: this one
// keeps the whole drawing state and draws nothing.
class HeadlessCanvasDriver final : public engine::TCanvasDriver {
public:
    std::vector<engine::TGraphicsMode> GraphicsModes() override;
    std::shared_ptr<engine::TGraphics> CreateGraphics(int width, int height, int depth, int hertz, int flags) override;
    void SetGraphics(std::shared_ptr<engine::TGraphics> graphics) override;
    void Flip(int) override { ++flips; }

    std::shared_ptr<engine::TImageFrame> CreateFrameFromPixmap(std::shared_ptr<engine::TPixmap>, int) override;
    void SetBlend(int) override {}
    void SetAlpha(float) override {}
    void SetColor(int, int, int) override {}
    void SetClsColor(int, int, int) override {}
    void SetViewport(int, int, int, int) override {}
    void SetTransform(float, float, float, float) override {}
    void SetLineWidth(float) override {}
    void Cls() override {}
    void Plot(float, float) override {}
    void DrawLine(float, float, float, float, float, float) override {}
    void DrawRect(float, float, float, float, float, float) override {}
    void DrawOval(float, float, float, float, float, float) override {}
    void DrawPoly(const std::vector<float>&, float, float, float, float) override {}
    void DrawPixmap(const engine::TPixmap&, int, int) override {}
    std::shared_ptr<engine::TPixmap> GrabPixmap(int, int, int width, int height) override;

    long long flips = 0;

private:
    std::shared_ptr<engine::TCanvasGraphics> current_;
};

// Makes a headless 800 x 600 canvas current unless a canvas is current
// already; replays call it themselves
void EnsureCanvas();

} // namespace play

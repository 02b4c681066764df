// A run as the flow sees it: its start, its frames and the pause after it.
// What happens inside a run is the gameplay's (game/play).
#include "engine/display/display.h"
#include "engine/draw/collision.h"
#include "engine/draw/canvas.h"
#include "engine/draw/image.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/random/random.h"
#include "game/flow/game.h"
#include "game/flow/screens.h"
#include "game/flow/sounds.h"

namespace game {

using namespace engine;

namespace {
constexpr int kEndOfRunPauseMillis = 500;
} // namespace

Stage BeginRun(Game& g)
{
    // The click that left the title fires no shot
    TakeMouseHits(MOUSE_LEFT);
    play::BeginRun(g.run);
    play::StartRecording(g.recorder,
                         play::CaptureRunStart(g.run, g.backdrop.sun, gRandom, MousePosX(), MousePosY()));
    return Stage::Run;
}

// The run reads one snapshot of the keyboard and mouse a frame, and Escape
// after the flip; both are recorded, so the run can be played again
Stage RunFrame(Game& g)
{
    Cls();
    play::RunInput input = play::TakeLiveInput();
    RunBackdrop backdrop(g);
    play::StepRunFrame(g.run, g.backdrop.sun, input, &backdrop);
    Flip(-1);
    play::EndRunFrame(g.run, KeyIsDown(KEY_ESCAPE));
    play::RecordFrame(g.recorder, input);
    if (!g.run.runOver) return Stage::Run;
    play::FinishRecording(g.recorder, g.run, gRandom);
    return Stage::EndOfRun;
}

Stage EndOfRun(Game&)
{
    platform::SleepMillis(kEndOfRunPauseMillis);
    return Stage::ScoreTally;
}

} // namespace game

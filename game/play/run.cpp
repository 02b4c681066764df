// The run's reset and the fixed order of its frame.
#include "game/play/run.h"

#include <cfloat>

#include "engine/draw/canvas.h"
#include "engine/draw/collision.h"
#include "engine/input/input.h"
#include "game/play/steps.h"

// A run must come out the same in the game, in a replay and on the score
// server, whatever compiler built them: no fast-math, and no excess
// precision in float and double sums (the build also turns off fused
// multiply-add contraction, see the top CMakeLists.txt)
#if defined(__FAST_MATH__)
#error "the run's simulation must not be built with fast-math"
#endif
static_assert(FLT_EVAL_METHOD == 0, "the run's simulation needs float and double sums without excess precision");

namespace play {

using namespace engine;

void ResetDrawState()
{
    SetAlpha(1.0f);
    SetRotation(0.0f);
    SetScale(1.0f, 1.0f);
    SetColor(255, 255, 255);
    SetHandle(0.0f, 0.0f);
}

bool DirectionHeld(int direction)
{
    switch (direction) {
    case 0: return KeyIsDown(KEY_W) || KeyIsDown(KEY_UP);
    case 3: return KeyIsDown(KEY_A) || KeyIsDown(KEY_LEFT);
    case 5: return KeyIsDown(KEY_D) || KeyIsDown(KEY_RIGHT);
    case 8: return KeyIsDown(KEY_S) || KeyIsDown(KEY_DOWN);
    default: return false;
    }
}

static bool InBox(int mx, int my, int x, int y, int w, int h)
{
    return x <= mx && mx <= x + w && y <= my && my <= y + h;
}

bool MouseInBox(int x, int y, int w, int h) { return InBox(MousePosX(), MousePosY(), x, y, w, h); }

bool MouseInBox(const RunInput& input, int x, int y, int w, int h)
{
    return InBox(input.mouseX, input.mouseY, x, y, w, h);
}

RunInput TakeLiveInput()
{
    RunInput input;
    if (DirectionHeld(0)) input.held |= kHeldUp;
    if (DirectionHeld(8)) input.held |= kHeldDown;
    if (DirectionHeld(3)) input.held |= kHeldLeft;
    if (DirectionHeld(5)) input.held |= kHeldRight;
    input.hits = TakeMouseHits(MOUSE_LEFT);
    input.mouseX = MousePosX();
    input.mouseY = MousePosY();
    return input;
}

void PlaySound(const RunState& run, int slot)
{
    if (run.playSound) run.playSound(slot);
}

void BeginRun(RunState& run)
{
    run.runOver = 0;
    run.objects.Clear();
    run.birds.Clear();
    run.particles.Clear();
    run.playerX = 100;
    run.playerY = 550;
    run.groundY = 550;
    run.spawnInterval = 100.0f;
    run.spawnCountdown = 100;
    run.birdsShot = run.birdsMissed = run.objectsPassed = 0;
}

// The order is the rule: a shot goes to the first target the walks reach,
// objects are written into the layer after they moved, and the player is
// tested last
void StepRun(RunState& run, int& shotPending, int frameCounter)
{
    StepPlayer(run);
    SpawnObjects(run);
    SpawnBirds(run);
    ResetDrawState();
    StepParticles(run);
    ResetDrawState();
    StepBirds(run, shotPending);
    ResetDrawState();
    DrawPlayer(run);
    StepObjects(run, shotPending, frameCounter);
    ResetDrawState();
    DrawCrosshair(run);
    TestPlayerCollision(run);
}

// Each scale turns back with a new random speed once it passes 1.3 or 1.0
void StepSun(SunPulse& sun, RandomState& random)
{
    sun.scaleX += sun.speedX / 10;
    sun.scaleY += sun.speedY / 10;
    if (sun.scaleX > 1.3f) sun.speedX = -float(RandomFloat(0.01, 0.04, random));
    if (sun.scaleY > 1.3f) sun.speedY = -float(RandomFloat(0.01, 0.04, random));
    if (sun.scaleX < 1.0f) sun.speedX = float(RandomFloat(0.01, 0.04, random));
    if (sun.scaleY < 1.0f) sun.speedY = float(RandomFloat(0.01, 0.04, random));
    sun.frameCounter += 1;
}

void StepRunFrame(RunState& run, SunPulse& sun, const RunInput& input, RunScenery* scenery)
{
    ResetCollisions(0);
    ResetDrawState();
    if (scenery) scenery->BeforeSun();
    StepSun(sun, *run.random);
    run.input = input;
    int shotPending = input.hits;
    if (scenery) scenery->AfterSun();
    if (shotPending) PlaySound(run, 1);
    ResetDrawState();
    StepRun(run, shotPending, sun.frameCounter);
}

void EndRunFrame(RunState& run, bool escapeHeld)
{
    if (escapeHeld) run.runOver = 99;
}

} // namespace play

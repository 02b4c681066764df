// Recording a run: the start it needs, each frame's snapshot, the outcome.
#include "game/play/recording.h"

#include <algorithm>

namespace play {

using namespace engine;

namespace {
// Mouse coordinates are held to the signed 16-bit range, so 40000 is kept as 32767 and -40000 as
// -32768.
int Clamp16(int v) { return std::clamp(v, -32768, 32767); }
} // namespace

// Only the mouse is clamped; every other field is copied as the run and generator hold it, and
// these are exactly the fields ApplyRunStart puts back.
RunStart CaptureRunStart(const RunState& run, const SunPulse& sun, const RandomState& random, int mouseX, int mouseY)
{
    RunStart s;
    s.random = random.value;
    s.sun = sun;
    s.jumpTimer = run.jumpTimer;
    s.duckTimer = run.duckTimer;
    s.animCounter = run.animCounter;
    s.onGround = run.onGround;
    s.mouseX = Clamp16(mouseX);
    s.mouseY = Clamp16(mouseY);
    return s;
}

void ApplyRunStart(const RunStart& start, RunState& run, SunPulse& sun, RandomState& random)
{
    random.value = start.random;
    sun = start.sun;
    run.jumpTimer = start.jumpTimer;
    run.duckTimer = start.duckTimer;
    run.animCounter = start.animCounter;
    run.onGround = start.onGround;
    // No key is held and no hit is pending; only the start's mouse position is carried in.
    run.input = RunInput{0, 0, start.mouseX, start.mouseY};
}

RunOutcome CaptureOutcome(const RunState& run, int frames, const RandomState& random)
{
    RunOutcome o;
    o.frames = frames;
    o.endedBy = run.runOver;
    o.birdsShot = run.birdsShot;
    o.birdsMissed = run.birdsMissed;
    o.objectsPassed = run.objectsPassed;
    // The total comes from RunTotal on the run itself, so it always agrees with the counts stored
    // beside it.
    o.total = RunTotal(run);
    o.finalRandom = random.value;
    return o;
}

RunInput RecordedInput(const RunInput& live, int lastMouseX, int lastMouseY)
{
    RunInput in;
    in.held = live.held & (kHeldUp | kHeldDown | kHeldLeft | kHeldRight);
    // Several clicks in one frame, say hits 3, are kept as 1. In a frame without a shot, the mouse
    // is the one passed in, which is already clamped.
    in.hits = live.hits > 0 ? 1 : 0;
    in.mouseX = in.hits ? Clamp16(live.mouseX) : lastMouseX;
    in.mouseY = in.hits ? Clamp16(live.mouseY) : lastMouseY;
    return in;
}

// A previous recording's frames and outcome are dropped. The new one stays incomplete until
// FinishRecording.
void StartRecording(RunRecorder& recorder, const RunStart& start)
{
    recorder.recording = RunRecording{};
    recorder.recording.start = start;
    recorder.active = true;
    recorder.complete = false;
}

void RecordFrame(RunRecorder& recorder, const RunInput& input)
{
    if (!recorder.active) return;
    std::vector<RunInput>& frames = recorder.recording.frames;
    // The size is tested before the push, so at most kMaxRunFrames snapshots are kept; the call
    // after that stops recording.
    if (int(frames.size()) >= kMaxRunFrames) {
        // Past the bound the run goes on unrecorded; its memory goes now
        recorder.active = false;
        frames = {};
        return;
    }
    const RunStart& s = recorder.recording.start;
    // The first snapshot takes its mouse from the start, and each later one from the snapshot
    // before it.
    int lastX = frames.empty() ? s.mouseX : frames.back().mouseX;
    int lastY = frames.empty() ? s.mouseY : frames.back().mouseY;
    frames.push_back(RecordedInput(input, lastX, lastY));
}

void FinishRecording(RunRecorder& recorder, const RunState& run, const RandomState& random)
{
    // A recording stopped at the bound is never completed and gets no outcome.
    if (!recorder.active) return;
    recorder.recording.outcome = CaptureOutcome(run, int(recorder.recording.frames.size()), random);
    recorder.active = false;
    recorder.complete = true;
}

} // namespace play

// A recorded run: the state it starts from and the input it reads, one
// snapshot a frame, with what it came to. The game records every run; a
// replay (replay.h) plays one again.
#pragma once
#include <cstdint>
#include <vector>

#include "game/play/run.h"

namespace play {

// The most frames a recording holds: an hour of play. A longer run is still
// played and scored, but it is not recorded to the end and cannot be verified.
inline constexpr int kMaxRunFrames = 60 * 60 * 60;

// What a run reads that BeginRun does not set: the random generator, the
// sun's pulse and frame count, the jump, duck and animation carried over
// from the run before, and where the mouse stood (for the crosshair alone)
struct RunStart {
    std::int32_t random = 4660;
    SunPulse sun;
    int jumpTimer = 0, duckTimer = 0, animCounter = 0, onGround = 0;
    int mouseX = 0, mouseY = 0;
};

// What a run came to
struct RunOutcome {
    int frames = 0;
    int endedBy = 0;   // 1 hit, 99 Escape
    int birdsShot = 0, birdsMissed = 0, objectsPassed = 0;
    int total = 0;
    std::int32_t finalRandom = 0;
    bool operator==(const RunOutcome&) const = default;
};

struct RunRecording {
    RunStart start;
    // One snapshot a frame, as the run reads it: hits is 0 or 1 (more
    // clicks in a frame are still one shot), and the mouse position is the
    // one of the frame's shot, or of the last shot before it (only a shot
    // and its particles read it; the crosshair is drawn there in a replay)
    std::vector<RunInput> frames;
    RunOutcome outcome;
};

// After BeginRun, before the first frame
RunStart CaptureRunStart(const RunState& run, const SunPulse& sun, const engine::RandomState& random, int mouseX,
                         int mouseY);
// Puts the carried-over state of a recording's start into a run after BeginRun
void ApplyRunStart(const RunStart& start, RunState& run, SunPulse& sun, engine::RandomState& random);
RunOutcome CaptureOutcome(const RunState& run, int frames, const engine::RandomState& random);

// The game's recorder: a run's recording made frame by frame
struct RunRecorder {
    RunRecording recording;
    bool active = false;   // false once the run passed kMaxRunFrames
    bool complete = false;       // the run ended within the bound
};
void StartRecording(RunRecorder& recorder, const RunStart& start);
void RecordFrame(RunRecorder& recorder, const RunInput& input);
// At the end of the run (runOver set)
void FinishRecording(RunRecorder& recorder, const RunState& run, const engine::RandomState& random);

// A snapshot as a recording keeps it: hits 0 or 1, the mouse kept from the
// last shot (or the start) in a frame without one, and clamped to 16 bits
RunInput RecordedInput(const RunInput& live, int lastMouseX, int lastMouseY);

} // namespace play

// A run: the player, the objects on the ground, the birds and the particles,
// and the counters the tally scores.
//
// How the game flow drives it (the run state is one member of the Game
// object, e.g. `play::RunState run;`):
//
//   once, after the art is loaded and whenever it is reloaded:
//       g.run.art = {g.res.playerSheet, g.res.gfxSheet, g.res.particleSheet};
//       g.run.playSound = [&g](int slot) { PlaySlot(g, slot); };
//   the click on the title that starts a run (after its sound slot 1):
//       play::BeginRun(g.run);           // also discards that click's hits
//   each run frame, with one snapshot of the live input:
//       Cls();
//       play::StepRunFrame(g.run, g.backdrop.sun, play::TakeLiveInput(), &scenery);
//       Flip(-1);
//       play::EndRunFrame(g.run, KeyIsDown(KEY_ESCAPE));
//   the run goes on while g.run.runOver is 0 (1: hit, 99: Escape).
//   A replay (replay.h) steps the same frames from a recording instead.
//   the tally reads g.run.birdsShot, g.run.birdsMissed, g.run.objectsPassed
//   and scores them with play::RunTotal; the title screen then applies
//   play::TakeBestScore(bestScore, runTotal) and writes the save file when
//   it returns true.
//
// A run is a function of the state it starts from and the input it reads,
// one snapshot a frame: nothing in it polls the system or draws on the
// shared random generator other than the one it is given.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/draw/image.h"
#include "engine/random/random.h"

namespace play {

//---- Records

// An object on the ground; tip is its kind and the gfxSheet frame drawn
struct ect {
    float x = 0, y = 0;
    int tip = 0;
    int gets = 0;   // 1 once counted as passed
};

// A bird; frm is the wing-beat phase 0 to 15, 20 once shot
struct die {
    float x = 0, y = 0;
    int frm = 0;
};

// A particle: ang is its direction (0 up, 90 right, 180 down), rot the
// rotation it is drawn with and rots what is added to rot each frame
struct icle {
    float x = 0, y = 0;
    float ang = 0, rot = 0, rots = 0;
    int t = 0;   // particleSheet frame
    int s = 0;   // speed in pixels per frame
};

// Records in the order they were added. A walk visits them front to back;
// the record being visited may be removed by its visit. A visit must not
// add to the list it walks.
template <typename T>
class TList {
public:
    void AddLast(const T& record) { records_.push_back(record); }
    void Clear() { records_.clear(); }
    int Count() const { return int(records_.size()); }
    const T& operator[](int index) const { return records_[size_t(index)]; }
    T& operator[](int index) { return records_[size_t(index)]; }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }

    // visit(record) returns true when the record is to go
    template <typename Visit>
    void Walk(Visit&& visit)
    {
        size_t kept = 0;
        for (size_t i = 0; i < records_.size(); ++i) {
            if (visit(records_[i])) continue;
            if (kept != i) records_[kept] = std::move(records_[i]);
            ++kept;
        }
        records_.resize(kept);
    }

private:
    std::vector<T> records_;
};

//---- The run

// The sheets a run draws with (their handles at the centre)
struct RunArt {
    std::shared_ptr<engine::TImage> playerSheet;     // 64 x 64 cells
    std::shared_ptr<engine::TImage> gfxSheet;        // 64 x 64 cells
    std::shared_ptr<engine::TImage> particleSheet;   // 8 x 8 cells
};

// Plays a sound slot (1 shot, 2 hit, 3 bird shot, 4 duck, 5 jump)
using SoundPlayer = std::function<void(int slot)>;

// The directions a frame's input may hold (W/Up, S/Down, A/Left, D/Right)
enum : std::uint8_t { kHeldUp = 1, kHeldDown = 2, kHeldLeft = 4, kHeldRight = 8 };

// What a run frame reads of the keyboard and the mouse, taken once a frame
struct RunInput {
    std::uint8_t held = 0;   // kHeld* bits
    int hits = 0;            // left-button presses since the last frame
    int mouseX = 0, mouseY = 0;
    bool operator==(const RunInput&) const = default;
};

// The sun's pulse: the first ray layer's scales breathe between 1.0 and 1.3,
// each turning back with a new random speed; frameCounter turns the rays and
// the rolling object, one degree a frame
struct SunPulse {
    float scaleX = 1.2f, scaleY = 1.2f;
    float speedX = 0.01f, speedY = 0.01f;
    int frameCounter = 0;
};

struct RunState {
    int playerX = 100, playerY = 550;
    int groundY = 550;
    int spawnCountdown = 100;
    float spawnInterval = 100.0f;
    int birdsShot = 0, birdsMissed = 0, objectsPassed = 0;
    int runOver = 0;   // 1 hit, 99 Escape

    // Kept from one run to the next: a run ended mid-jump lands in the next
    int jumpTimer = 0;     // frames since the jump began plus 2; 0 when none
    int duckTimer = 0;     // 1 to 40 ducking, -1 locked until down is let go
    int animCounter = 0;   // the player's frame times two
    int onGround = 0;
    int spin = 0;          // the player's rotation this frame

    TList<ect> objects;
    TList<die> birds;
    TList<icle> particles;

    RunInput input;   // this frame's snapshot

    RunArt art;
    SoundPlayer playSound;   // may be empty: silent
    // Every random draw of the run; the game's shared one unless a replay
    // gives its own
    engine::RandomState* random = &engine::gRandom;
};

// Draws what lies behind a run around the sun's step (the game's backdrop);
// a replay may draw nothing
class RunScenery {
public:
    virtual ~RunScenery() = default;
    virtual void BeforeSun() = 0;   // the rows and the sun's disc
    virtual void AfterSun() = 0;    // the sun's rays, as the pulse left them
};

// The reset at the start of a run: lists emptied, position, spawn timing
// and counters back to their start; the jump, duck and animation carry on.
// (The click that started the run is the flow's to discard.)
void BeginRun(RunState& run);
// One run frame's gameplay, drawn into the current display and written
// into collision layer 1; frameCounter turns and bounces the rolling object
void StepRun(RunState& run, int& shotPending, int frameCounter);

// The sun's step: the pulse, with its random draws, and one more degree
void StepSun(SunPulse& sun, engine::RandomState& random);
// A whole run frame up to its flip, as the game plays it and as every
// replay steps it: collision layers emptied, the scenery and the sun's
// step, the frame's clicks as the shot (sound slot 1), then StepRun
void StepRunFrame(RunState& run, SunPulse& sun, const RunInput& input, RunScenery* scenery = nullptr);
// After the flip: Escape held ends the run
void EndRunFrame(RunState& run, bool escapeHeld);

// The live keyboard and mouse as one snapshot; takes the left-button hits
RunInput TakeLiveInput();

//---- Scoring

// 10 a bird shot, 10 an object passed, -5 a bird missed; never below 0
int RunTotal(int birdsShot, int birdsMissed, int objectsPassed);
int RunTotal(const RunState& run);
// A total above the best becomes the best and is used up; true when the
// best changed and so must be saved
bool TakeBestScore(int& bestScore, int& runTotal);

} // namespace play

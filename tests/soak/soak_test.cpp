// An hour of play stepped as fast as the code runs: the game's own stages
// from the display set-up on, on a back-end that draws nothing and a clock
// that moves only when the frame pacing sleeps on it. Scripted input jumps,
// ducks and shoots; runs end (hit, or Escape after a long one) and the next
// starts from the title after the tally. Memory must level off after a
// warm-up: anything kept per frame, per run or per tune start shows up as
// growth over hundreds of runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/loopback.h"
#include "engine/display/display.h"
#include "engine/draw/collision.h"
#include "engine/draw/font.h"
#include "engine/draw/pixmap_loader.h"
#include "engine/input/event.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/random/random.h"
#include "game/flow/game.h"
#include "game/flow/screens.h"
#include "game/play/replay.h"
#include "tests/support/game_folder.h"

using namespace engine;
using game::Stage;

namespace {

// An hour at 60 frames a second, under the sanitizers too (about a minute)
constexpr long long kFrames = 216000;
constexpr long long kWarmUpFrames = kFrames / 6;
// Growth allowed after the warm-up: room for the allocator's own rounding,
// far below what a leak of even a few hundred bytes a run would reach
constexpr long long kGrowthBoundKiB = 4 * 1024;
#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer its own records grow too (the stack of every
// new allocation site is kept for good, and the shadow of the heap): there
// the bound above holds for the live heap the sanitizer counts, and RSS
// gets four times the room
constexpr long long kRssBoundKiB = 4 * kGrowthBoundKiB;
} // namespace
// The sanitizer runtime's count of bytes in live allocations
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
namespace {
long long HeapKiB() { return (long long)(__sanitizer_get_current_allocated_bytes() / 1024); }
#else
constexpr long long kRssBoundKiB = kGrowthBoundKiB;
long long HeapKiB() { return -1; }
#endif
constexpr int kMixHertz = 44100;
// Every fifth run is ended with Escape after this many frames, if no hit
// has ended it first
constexpr int kEscapeAfter = 150;

long long RssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// The pacing's clock: it stands still until the pacing sleeps on it
std::uint32_t gNow = 1000;
std::uint32_t ClockMillis() { return gNow; }
void ClockSleep(int millis)
{
    if (millis > 0) gNow += std::uint32_t(millis);
}

void Send(int id, int data, int x = 0, int y = 0) { TEvent::Create(id, nullptr, data, 0, x, y).Emit(); }

// The player's hands during a run: jumps, ducks and shots at a sweep of
// places in the sky, each on its own beat so they combine in many ways
void RunInput(int frame, int cycle)
{
    if (frame % 37 == 0) Send(EVENT_KEYDOWN, frame % 74 ? KEY_W : KEY_UP);
    if (frame % 37 == 12) Send(EVENT_KEYUP, KEY_W), Send(EVENT_KEYUP, KEY_UP);
    if (frame % 53 == 20) Send(EVENT_KEYDOWN, frame % 106 == 20 ? KEY_S : KEY_DOWN);
    if (frame % 53 == 45) Send(EVENT_KEYUP, KEY_S), Send(EVENT_KEYUP, KEY_DOWN);
    if (frame % 9 == 0) {
        int x = (frame * 13) % 800, y = 60 + (frame * 7) % 300;
        Send(EVENT_MOUSEMOVE, 0, x, y);
        Send(EVENT_MOUSEDOWN, MOUSE_LEFT, x, y);
        Send(EVENT_MOUSEUP, MOUSE_LEFT, x, y);
    }
    if (cycle % 5 == 4 && frame == kEscapeAfter) Send(EVENT_KEYDOWN, KEY_ESCAPE);
}

void ReleaseAll()
{
    for (int key : {KEY_W, KEY_UP, KEY_S, KEY_DOWN, KEY_ESCAPE}) Send(EVENT_KEYUP, key);
    Send(EVENT_MOUSEUP, MOUSE_LEFT);
}

TEST(Soak, AnHourOfPlayKeepsItsMemory)
{
    std::string error;
    ASSERT_TRUE(platform::Startup(error)) << error;
    RegisterPixmapLoaders();
    RegisterFontLoaders();
    StartAudio();
    // The game asks for this name: effects and the tune go through OpenAL's
    // real mixer, into memory, a sixtieth of a second of sound each frame
    AddLoopbackAudioDriver("DirectSound", kMixHertz);
    std::vector<std::int16_t> mixed(std::size_t(kMixHertz / 60) * 2);
    play::HeadlessCanvasDriver canvas;
    SetGraphicsDriver(&canvas, GRAPHICS_BACKBUFFER);
    SetDisplayClock({ClockMillis, ClockSleep});
    SeedRandom(20261213);

    game::Game g;
    g.saved.playerId = 4242;
    g.saved.playerName = u"Soak";
    g.saved.musicOn = 1;
    g.saved.rendererChoice = -1;   // keeps the back-end set above
    Stage stage = game::SetUpDisplay(g);

    long long frames = 0, runs = 0, runFrames = 0, tallies = 0, titleFrames = 0;
    long long shots = 0, hits = 0, escapes = 0;
    int stageFrame = 0, cycle = 0, loudest = 0;
    long long rssStart = RssKiB(), rssWarm = -1, heapWarm = -1;
    std::uint32_t clockStart = gNow;
    auto wallStart = std::chrono::steady_clock::now();
    while (frames < kFrames) {
        switch (stage) {
        case Stage::Title:
            // A look at the board, now and then a letter typed and taken
            // back, then a shot starts the next run
            if (stageFrame == 0) ReleaseAll();
            if (stageFrame == 5 && cycle % 3 == 0) Send(EVENT_KEYCHAR, 'a' + cycle % 26);
            if (stageFrame == 8 && cycle % 3 == 0) Send(EVENT_KEYDOWN, KEY_BACKSPACE), Send(EVENT_KEYUP, KEY_BACKSPACE);
            if (stageFrame == 20) {
                Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 400, 300);
                Send(EVENT_MOUSEUP, MOUSE_LEFT, 400, 300);
            }
            ++titleFrames;
            break;
        case Stage::Run: RunInput(stageFrame, cycle); ++runFrames; break;
        // Every other tally is cut short by holding the button
        case Stage::Tally:
            if (stageFrame == 1) ReleaseAll();
            if (stageFrame == 150 && cycle % 2) Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 400, 300);
            break;
        default: break;
        }
        bool frame = stage == Stage::Title || stage == Stage::Run || stage == Stage::Tally;
        Stage next = game::Step(g, stage);
        // The half second with the last frame on screen is a sleep and
        // nothing else: the soak goes straight on to the tally
        if (next == Stage::EndOfRun) {
            ++runs;
            g.run.runOver == 99 ? ++escapes : ++hits;
            shots += g.run.birdsShot;
            next = Stage::ScoreTally;
        }
        if (next == Stage::Tally && stage != Stage::Tally) ++tallies;
        if (next == Stage::EnterTitle) ++cycle;
        ASSERT_NE(next, Stage::Quit) << "the game quit after " << frames << " frames";
        ASSERT_NE(next, Stage::SetUpDisplay) << "an option key was pressed";
        stageFrame = next == stage ? stageFrame + 1 : 0;
        stage = next;
        if (frame) {
            ++frames;
            // The sound of the frame, with the two refill ticks of the tune's
            // 120 Hz timer that fall in it
            ASSERT_TRUE(RenderLoopback(mixed.data(), kMixHertz / 60));
            for (std::int16_t v : mixed) loudest = std::max(loudest, std::abs(int(v)));
            for (int tick = 0; tick < 2; ++tick) TEvent::Create(EVENT_TIMERTICK, MusicTickSource()).Emit();
        }
        if (frames == kWarmUpFrames && rssWarm < 0) rssWarm = RssKiB(), heapWarm = HeapKiB();
        if (frame && frames % 36000 == 0)
            std::printf("soak: RSS %lld KiB after %lld minutes%s\n", RssKiB(), frames / 3600,
                        HeapKiB() < 0 ? "" : (" (live heap " + std::to_string(HeapKiB()) + " KiB)").c_str());
    }
    long long rssEnd = RssKiB(), heapEnd = HeapKiB();
    double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("soak: sound through the \"%s\" driver, loudest sample %d, tune started %d times\n",
                CurrentAudioDriver().Name().c_str(), loudest, g.tuneStarts);
    std::printf("soak: %.1f minutes of play by the pacing's clock in %.1f s\n", (gNow - clockStart) / 60000.0,
                wallSeconds);
    std::printf("soak: %lld frames (%lld title, %lld run, rest tally), %lld runs (%lld hit, %lld Escape), "
                "%lld tallies, %lld birds shot, %lld flips\n",
                frames, titleFrames, runFrames, runs, hits, escapes, tallies, shots, canvas.flips);
    std::printf("soak: RSS %lld KiB at start, %lld KiB after %lld warm-up frames, %lld KiB at the end: "
                "%+lld KiB after the warm-up (bound %lld KiB)\n",
                rssStart, rssWarm, kWarmUpFrames, rssEnd, rssEnd - rssWarm, kRssBoundKiB);
    RecordProperty("rss_start_kib", std::to_string(rssStart));
    RecordProperty("rss_warm_kib", std::to_string(rssWarm));
    RecordProperty("rss_end_kib", std::to_string(rssEnd));

    // The script really played: many runs, each ended both ways, shots that hit
    EXPECT_GE(runs, kFrames / 2000);
    EXPECT_GT(hits, 0);
    EXPECT_GT(escapes, 0);
    EXPECT_GT(shots, 0);
    EXPECT_EQ(tallies, runs);
    // Heard, and started once a visit to the title, not again every frame
    EXPECT_GT(loudest, 1000);
    EXPECT_LE(g.tuneStarts, cycle + 2);
    EXPECT_LE(rssEnd - rssWarm, kRssBoundKiB);
    EXPECT_LE(heapEnd - heapWarm, kGrowthBoundKiB);

    game::QuitSequence(g);
    ResetDisplayClock();
    SetGraphicsDriver(nullptr);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Freed memory waits in the address sanitizer's quarantine before it is used
// again, 256 MiB of it by default: that filling up would be all the growth
// the soak saw. A small quarantine fills within the warm-up, and still
// catches a use of memory freed in the same frame or the one before.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

int main(int argc, char** argv) { return testsupport::RunTestsInGameFolder(argc, argv); }

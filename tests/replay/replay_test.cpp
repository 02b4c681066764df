// Recorded runs played again: the committed runs come to their totals and
// final random states in every build, scripted runs through the game's own
// frames replay as they were played, and a run changed in any way is
// refused or comes to another total.
//
// VB_WRITE_RUNS=1 build/tests/replay/replay_test --gtest_filter='*Write*'
// plays the ten scripted runs again and writes them to tests/replay/runs/
// (after a deliberate change of the gameplay; the table below then needs
// the outcomes it prints).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/play/replay.h"
#include "scores/run_file.h"
#include "tests/replay/scripted_play.h"

namespace {

const std::string kArt = std::string(VB_SOURCE_DIR) + "/system/m013";
const std::string kRuns = std::string(VB_SOURCE_DIR) + "/tests/replay/runs/";

struct FixtureRun {
    const char* file;
    replaytest::Script script;
    // What the run came to when it was played
    int total, frames, endedBy;
    std::int32_t finalRandom;
};

// Seeds, slips and Escapes chosen so the runs end anywhere from a few
// hundred frames to tens of thousands, by hits and by Escape, one with a
// jump carried over from the run before
const FixtureRun kFixtures[] = {
    {"run01.vbrun", {11, 3, 0, 7, 0}, 190, 484, 1, 713867638},
    {"run02.vbrun", {22, 5, 0, 5, 0}, 410, 909, 1, 1306317438},
    {"run03.vbrun", {33, 0, 400, 9, 0}, 80, 401, 99, 222953035},
    {"run04.vbrun", {44, 9, 0, 4, 6}, 170, 538, 1, 1440586342},
    {"run05.vbrun", {55, 17, 0, 7, 0}, 1260, 3137, 1, 722298909},
    {"run06.vbrun", {66, 0, 3000, 3, 0}, 2460, 3001, 99, 978758578},
    {"run07.vbrun", {77, 40, 0, 6, 0}, 2460, 5521, 1, 1319080395},
    {"run08.vbrun", {88, 90, 0, 8, 12}, 6530, 14413, 1, 203603157},
    {"run09.vbrun", {99, 0, 12000, 5, 0}, 7080, 12001, 99, 1694887049},
    {"run10.vbrun", {1010, 0, 36000, 6, 0}, 20540, 36001, 99, 2126896836},
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const play::RunArt& Art()
{
    static const play::RunArt art = [] {
        std::string error;
        play::RunArt a = play::LoadRunArt(kArt, error);
        EXPECT_TRUE(a.gfxSheet) << error;
        return a;
    }();
    return art;
}

play::RunRecording Decoded(const std::string& bytes)
{
    play::RunRecording run;
    std::string error;
    EXPECT_TRUE(scores::DecodeRun(bytes, run, error)) << error;
    return run;
}

TEST(Fixtures, ReplayToTheirRecordedTotalsAndRandomStates)
{
    for (const FixtureRun& f : kFixtures) {
        SCOPED_TRACE(f.file);
        std::string bytes = ReadFile(kRuns + f.file);
        ASSERT_FALSE(bytes.empty());
        play::RunRecording run = Decoded(bytes);
        play::ReplayResult replay = play::VerifyRun(run, Art());
        EXPECT_TRUE(replay.ok) << replay.error;
        EXPECT_EQ(replay.outcome.total, f.total);
        EXPECT_EQ(replay.outcome.frames, f.frames);
        EXPECT_EQ(replay.outcome.endedBy, f.endedBy);
        EXPECT_EQ(replay.outcome.finalRandom, f.finalRandom);
        // The file is what the encoder makes of what it holds
        EXPECT_EQ(scores::EncodeRun(run), bytes);
        std::printf("%s: %d frames in %zu bytes, total %d, final random %d\n", f.file, f.frames, bytes.size(),
                    replay.outcome.total, replay.outcome.finalRandom);
    }
}

TEST(Fixtures, CoverJumpsDucksShotsHitsAndBothEnds)
{
    int hits = 0, escapes = 0, shots = 0, ups = 0, downs = 0, longest = 0, shortest = 1 << 30;
    for (const FixtureRun& f : kFixtures) {
        play::RunRecording run = Decoded(ReadFile(kRuns + f.file));
        (run.outcome.endedBy == 1 ? hits : escapes) += 1;
        for (const play::RunInput& in : run.frames) {
            shots += in.hits;
            ups += (in.held & play::kHeldUp) != 0;
            downs += (in.held & play::kHeldDown) != 0;
        }
        longest = std::max(longest, run.outcome.frames);
        shortest = std::min(shortest, run.outcome.frames);
    }
    EXPECT_GT(hits, 0);
    EXPECT_GT(escapes, 0);
    EXPECT_GT(shots, 100);
    EXPECT_GT(ups, 100);
    EXPECT_GT(downs, 100);
    EXPECT_LT(shortest, 1000);
    EXPECT_GT(longest, 10000);
}

// The game's frames, recorded as they are played, replay to the same end
TEST(Recording, ScriptedRunsThroughTheGamesFramesReplayAsPlayed)
{
    std::string error;
    auto g = replaytest::MakeRunGame(kArt, error);
    ASSERT_TRUE(g) << error;
    for (const replaytest::Script& s : {replaytest::Script{5, 4, 0, 6, 0}, replaytest::Script{6, 0, 900, 5, 9},
                                        replaytest::Script{7, 25, 0, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << "seed " << s.seed);
        int frames = replaytest::PlayScriptedRun(*g, s);
        ASSERT_TRUE(g->recorder.complete);
        const play::RunRecording& rec = g->recorder.recording;
        EXPECT_EQ(rec.outcome.frames, frames);
        EXPECT_EQ(rec.outcome.total, play::RunTotal(g->run));
        EXPECT_EQ(rec.outcome.finalRandom, engine::gRandom.value);
        play::RunRecording decoded = Decoded(scores::EncodeRun(rec));
        play::ReplayResult replay = play::VerifyRun(decoded, Art());
        EXPECT_TRUE(replay.ok) << replay.error;
        EXPECT_EQ(replay.outcome, rec.outcome);
    }
}

// A copy of a fixture with one change, and what must come of it
struct Tamper {
    const char* what;
    void (*change)(play::RunRecording&);
};

// The first frame whose shot hit something
int FirstHit(const play::RunRecording& r)
{
    int hit = -1, shot = 0;
    play::ReplayRun(r, Art(), nullptr, [&](const play::RunState& run, int frame) {
        if (hit < 0 && run.birdsShot > shot) hit = frame;
        shot = run.birdsShot;
    });
    return hit;
}

TEST(Refused, AnyChangeToARecordedRun)
{
    const Tamper tampers[] = {
        {"a claimed total one higher", [](play::RunRecording& r) { r.outcome.total += 1; }},
        {"a forged total of 99,999,999", [](play::RunRecording& r) { r.outcome.total = 99999999; }},
        {"another final random state", [](play::RunRecording& r) { r.outcome.finalRandom ^= 1; }},
        {"a shot moved off its target",
         [](play::RunRecording& r) { r.frames[size_t(FirstHit(r))].mouseY += 300; }},
        {"a held key let go in one frame",
         [](play::RunRecording& r) {
             for (auto& in : r.frames)
                 if (in.held) return void(in.held = 0);
         }},
        {"another start state", [](play::RunRecording& r) { r.start.random += 1; }},
        {"the last frame dropped",
         [](play::RunRecording& r) {
             r.frames.pop_back();
             r.outcome.frames -= 1;
         }},
        {"frames added after the hit",
         [](play::RunRecording& r) {
             r.frames.push_back(r.frames.back());
             r.outcome.frames += 1;
         }},
    };
    // A run ended by a hit, with shots and held keys
    play::RunRecording original = Decoded(ReadFile(kRuns + "run01.vbrun"));
    ASSERT_EQ(original.outcome.endedBy, 1);
    ASSERT_GE(FirstHit(original), 0);
    for (const Tamper& t : tampers) {
        SCOPED_TRACE(t.what);
        play::RunRecording run = original;
        t.change(run);
        play::ReplayResult replay = play::VerifyRun(Decoded(scores::EncodeRun(run)), Art());
        EXPECT_FALSE(replay.ok);
        EXPECT_FALSE(replay.error.empty());
    }
    // A run ended by Escape cannot claim a hit it never had
    play::RunRecording escaped = Decoded(ReadFile(kRuns + "run03.vbrun"));
    ASSERT_EQ(escaped.outcome.endedBy, 99);
    escaped.outcome.endedBy = 1;
    EXPECT_FALSE(play::VerifyRun(escaped, Art()).ok);
}

TEST(Refused, DamagedRunFiles)
{
    std::string good = ReadFile(kRuns + "run01.vbrun");
    ASSERT_GT(good.size(), scores::kRunHeaderBytes);
    auto withByte = [&](size_t at, char value) {
        std::string b = good;
        b[at] = value;
        return b;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the header", good.substr(0, 20)},
        {"cut in the input", good.substr(0, good.size() - 1)},
        {"a byte after the input", good + '\0'},
        {"another magic", withByte(0, 'X')},
        {"another version", withByte(5, 2)},
        {"no frames", [&] { std::string b = good; b[50] = b[51] = b[52] = b[53] = 0; return b; }()},
        {"more frames than an hour", [&] { std::string b = good; b[53] = 0x7F; return b; }()},
        {"ended by neither", withByte(54, 3)},
        {"a random state of 0", [&] { std::string b = good; b[6] = b[7] = b[8] = b[9] = 0; return b; }()},
        {"a duck no game has", withByte(34, 100)},
        {"an unknown input record", withByte(scores::kRunHeaderBytes, 0x40)},
        {"larger than any run", std::string(scores::kMaxRunFileBytes + 1, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        play::RunRecording run;
        std::string error;
        EXPECT_FALSE(scores::DecodeRun(c.bytes, run, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(run.frames.empty());
    }
}

TEST(RunFile, SizeStaysWithinItsBound)
{
    // Every frame a shot at the far corner: the most a frame can cost
    play::RunRecording worst;
    worst.outcome = {1000, 1, 0, 0, 0, 0, 1};
    worst.frames.assign(1000, play::RunInput{15, 1, -32768, -32768});
    EXPECT_EQ(scores::EncodeRun(worst).size(), scores::kRunHeaderBytes + 1000 * 7);
    // Held keys alone cost a record per change
    play::RunRecording held;
    held.outcome = {36000, 99, 0, 0, 0, 0, 1};
    held.frames.assign(36000, play::RunInput{});
    EXPECT_LT(scores::EncodeRun(held).size(), scores::kRunHeaderBytes + 8);
}

// Writes the ten runs (see the top of this file)
TEST(Fixtures, Write)
{
    if (!std::getenv("VB_WRITE_RUNS")) GTEST_SKIP() << "VB_WRITE_RUNS=1 writes the fixtures";
    std::string error;
    for (const FixtureRun& f : kFixtures) {
        auto g = replaytest::MakeRunGame(kArt, error);
        ASSERT_TRUE(g) << error;
        int frames = replaytest::PlayScriptedRun(*g, f.script);
        ASSERT_TRUE(g->recorder.complete) << f.file;
        const play::RunOutcome& o = g->recorder.recording.outcome;
        std::ofstream(kRuns + f.file, std::ios::binary) << scores::EncodeRun(g->recorder.recording);
        std::printf("{\"%s\", ..., %d, %d, %d, %d},  // %d shot, %d missed, %d passed\n", f.file, o.total, frames,
                    o.endedBy, o.finalRandom, o.birdsShot, o.birdsMissed, o.objectsPassed);
    }
}

} // namespace

// The five shipped effects, measured in their files and as the game plays
// them through its sound slots on a loopback device standing in for the
// sound card: rate, length, level beside the title tune, and spectrum.
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "game/flow/game.h"
#include "game/flow/sounds.h"
#include "tests/audio/levels.h"
#include "tests/audio/loopback_fixture.h"

using namespace engine;
using namespace audiotest;

namespace {

struct Effect {
    int slot;
    const char* name;
    int minMillis, maxMillis;
    // Where the energy's centre lies, in Hz: what tells the effects apart
    double minCentroid, maxCentroid;
};

// The click serves both as the shot and as the tally's tick: short, with a
// crack high enough to cut through the tune. The duck is a low whoosh, the
// bird hit a bright squawk well above it.
const Effect kEffects[] = {
    {1, "click", 50, 140, 1500, 5000},
    {2, "player hit", 350, 650, 200, 1200},
    {3, "bird hit", 180, 400, 1500, 4000},
    {4, "duck", 150, 300, 200, 1000},
    {5, "jump", 150, 300, 400, 1500},
};

// Above half the old 22,050 Hz rate, where a resampler's mirror images fizz
constexpr double kHighHz = 11025;
// Each effect's energy up there, in dB of all of it: the effects are
// shaped below it, and played at their own rate nothing is added
constexpr double kMostAboveDb = -30;

struct Measured {
    double millis = 0, rmsDb = 0, peakDb = 0;
    Spectrum spectrum;
};

Measured Measure(const Signal& s, int hertz = kHertz)
{
    Measured m;
    m.millis = 1000.0 * double(s.size()) / hertz;
    m.rmsDb = RmsDb(s);
    m.peakDb = PeakDb(s);
    m.spectrum = MeasureSpectrum(s, hertz, kHighHz);
    return m;
}

void Print(const char* where, const Effect& e, const Measured& m)
{
    std::printf("%-9s %-10s %5.0f ms  RMS %6.1f dBFS  peak %5.1f dBFS  above 11 kHz %6.1f dB  centre %5.0f Hz\n", where,
                e.name, m.millis, m.rmsDb, m.peakDb, m.spectrum.aboveDb, m.spectrum.centroid);
}

std::string EffectFile(int slot) { return std::string(VB_SOURCE_DIR) + "/system/m013/00" + std::to_string(slot) + ".wav"; }

TEST(EffectFiles, AreMono44100HzShapedBelow11kHzAndStartAndEndInSilence)
{
    StartAudio();
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.name);
        auto sample = LoadAudioSample(EffectFile(e.slot));
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->hertz, kHertz);
        ASSERT_EQ(sample->format, SF_MONO16LE);
        const auto* values = reinterpret_cast<const std::int16_t*>(sample->samples);
        Signal s;
        for (int i = 0; i < sample->length; ++i) s.push_back(values[i] / 32768.0);
        Measured m = Measure(s, sample->hertz);
        Print("file", e, m);
        EXPECT_GE(m.millis, e.minMillis);
        EXPECT_LE(m.millis, e.maxMillis);
        EXPECT_LE(m.peakDb, -0.5) << "room below full scale";
        EXPECT_LE(m.spectrum.aboveDb, kMostAboveDb);
        EXPECT_GE(m.spectrum.centroid, e.minCentroid);
        EXPECT_LE(m.spectrum.centroid, e.maxCentroid);
        // No click at either end
        EXPECT_LT(std::abs(s.front()), 0.002);
        EXPECT_LT(std::abs(s.back()), 0.002);
    }
}

// The game's slots on a loopback device under the name the game selects
class GameOnLoopback : public Loopback {
protected:
    static void SetUpTestSuite()
    {
        Loopback::SetUpTestSuite();
        AddLoopbackAudioDriver("DirectSound", kHertz);
    }
    void SetUp() override
    {
        ASSERT_EQ(chdir(VB_SOURCE_DIR), 0);
        game::LoadSoundSlots(g);
        ASSERT_EQ(CurrentAudioDriver().Name(), "DirectSound");
    }
    // What one slot sounds like, from its first audible frame, on the left
    Signal Heard(int slot)
    {
        game::PlaySlot(g, slot);
        Signal heard = Side(Render(kHertz), 0);
        std::size_t start = FirstLoud(heard, 1.0 / 32768);
        std::size_t end = heard.size();
        while (end > start && std::abs(heard[end - 1]) <= 1.0 / 32768) --end;
        return Signal(heard.begin() + std::ptrdiff_t(start), heard.begin() + std::ptrdiff_t(end));
    }
    game::Game g;
};

TEST_F(GameOnLoopback, EffectsSitAroundTheTuneWithThePlayerHitOnTopAndNoFizz)
{
    game::StartTune(g);
    Render(kHertz);
    double tuneDb = RmsDb(Side(Render(10 * kHertz), 0));
    game::StopTune(g);
    Render(kHertz / 10);
    std::printf("heard     title tune %6s     RMS %6.1f dBFS\n", "", tuneDb);

    double level[6] = {};
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.name);
        Measured m = Measure(Heard(e.slot));
        Print("heard", e, m);
        level[e.slot] = m.rmsDb;
        EXPECT_LE(m.spectrum.aboveDb, kMostAboveDb) << "played at its own rate, nothing is mirrored up";
        EXPECT_GE(m.millis, e.minMillis - 5);
        EXPECT_LE(m.millis, e.maxMillis);
    }
    // The jump, the most frequent effect, a few dB under the tune
    EXPECT_LE(level[5], tuneDb - 2);
    EXPECT_GE(level[5], tuneDb - 6);
    // The end of a run is the loudest thing in it, and nothing is lost
    // under the rest: the five lie within 6 dB
    double least = level[1], most = level[1];
    for (int slot = 1; slot <= 5; ++slot) {
        least = std::min(least, level[slot]);
        most = std::max(most, level[slot]);
        if (slot != 2) {
            EXPECT_GE(level[2], level[slot] + 1) << "player hit over slot " << slot;
        }
    }
    EXPECT_LE(most - least, 6);
}

} // namespace

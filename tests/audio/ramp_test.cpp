// Starting and stopping a voice, heard on the loopback device: an effect's
// channel and the music stream both rise from silence and ramp down to it,
// with no step bigger than the steps the sound takes anyway.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/audio/loopback_fixture.h"
#include "tests/audio/wav_bytes.h"

using namespace engine;
using namespace audiotest;

namespace {

// A tone that starts at its peak, two thirds of full scale: the loudest
// start a sound can have, and steps of a known size all along
Bytes LoudTone(int frames) { return Sine16(441, kHertz, frames, 22000, M_PI / 2); }

std::shared_ptr<TChannel> StartEffect()
{
    return PlaySound(TSound::Load(LoadWavSample(Wav(1, kHertz, 16, LoudTone(2 * kHertz))), 0));
}

std::shared_ptr<TChannel> StartTune()
{
    std::string path = testing::TempDir() + "loud_tune.wav";
    if (!WriteFile(path, Wav(2, kHertz, 16, Stereo16(LoudTone(kHertz))))) return nullptr;
    auto channel = PlayMusic(path, 1, 0);
    unlink(path.c_str());
    return channel;
}

struct Kind {
    const char* name;
    std::shared_ptr<TChannel> (*start)();
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class Ramp : public Loopback, public testing::WithParamInterface<Kind> {};

constexpr std::size_t kMillis = kHertz / 1000;

TEST_P(Ramp, AStartRisesFromSilenceWithoutAStep)
{
    auto channel = GetParam().start();
    ASSERT_TRUE(channel);
    std::vector<std::int16_t> heard = Render(kHertz / 10);
    int usual = LargestStep(heard, 0, 50 * kMillis, 100 * kMillis);
    ASSERT_GT(usual, 200) << "the tone is heard";
    // The frame before the first is silence, so the first step is from 0
    EXPECT_LE(LargestStep(heard, 0, 0, 10 * kMillis), usual * 11 / 10);
    EXPECT_GT(PeakIn(heard, 0, 5 * kMillis, 10 * kMillis), PeakIn(heard, 0, 50 * kMillis, 100 * kMillis) * 9 / 10)
        << "heard in full within a few milliseconds";
}

TEST_P(Ramp, AStopRampsToSilenceWithinAMixingPeriodWithoutAStep)
{
    auto channel = GetParam().start();
    ASSERT_TRUE(channel);
    std::vector<std::int16_t> before = Render(kHertz / 10);
    StopChannel(channel);
    EXPECT_EQ(ChannelPlaying(channel), 0) << "stopped at once, as far as the caller can tell";
    std::vector<std::int16_t> after = Render(kHertz / 10);
    std::vector<std::int16_t> around(before.end() - 2 * 100, before.end());
    around.insert(around.end(), after.begin(), after.begin() + 2 * 20 * kMillis);

    int usual = LargestStep(before, 0, 50 * kMillis, 100 * kMillis);
    int level = PeakIn(before, 0, 50 * kMillis, 100 * kMillis);
    EXPECT_LE(LargestStep(around, 0, 1, around.size() / 2), usual * 11 / 10) << "no click at the stop";
    // The fall begins at once and is over within the loopback's mixing
    // period here (a refill tick, 1/120 s; a sound card's is 256 frames)
    EXPECT_GT(PeakIn(after, 0, 0, kMillis), level * 3 / 4) << "a ramp, not a cut";
    EXPECT_LT(PeakIn(after, 0, 5 * kMillis, 10 * kMillis), level / 2);
    EXPECT_LE(PeakIn(after, 0, 10 * kMillis, 100 * kMillis), 1) << "silent after 10 ms";
}

INSTANTIATE_TEST_SUITE_P(Voices, Ramp, testing::Values(Kind{"Effect", StartEffect}, Kind{"Tune", StartTune}),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// The ramp of a stop must not stop the same voice once it has been cued anew
TEST_F(Loopback, AnEffectCuedAgainOnItsStoppedChannelPlaysOnInFull)
{
    auto sound = TSound::Load(LoadWavSample(Wav(1, kHertz, 16, LoudTone(kHertz))), 0);
    auto channel = PlaySound(sound);
    std::vector<std::int16_t> first = Render(kHertz / 20);
    StopChannel(channel);
    PlaySound(sound, channel);
    EXPECT_EQ(ChannelPlaying(channel), 1);
    std::vector<std::int16_t> again = Render(kHertz / 2);
    EXPECT_EQ(ChannelPlaying(channel), 1);
    EXPECT_NEAR(PeakIn(again, 0, kHertz / 4, kHertz / 2), PeakIn(first, 0, 10 * kMillis, 50 * kMillis), 2);
}

} // namespace

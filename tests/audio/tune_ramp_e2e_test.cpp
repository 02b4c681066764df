// The title tune as the real game plays it to the speakers (the wave writer):
// it rises from silence when the title starts it, and F2 ramps it down to
// silence, with no step at either end bigger than the tune's own steps.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/audio/recorded_game.h"
#include "tests/audio/wav_bytes.h"

using namespace audiotest;

namespace {

constexpr std::size_t kMillis = kRecordedHertz / 1000;
// The writer dithers: anything this quiet is silence
constexpr int kSilence = 8;

bool LoudFrame(const std::vector<std::int16_t>& v, std::size_t frame)
{
    return std::abs(v[2 * frame]) > kSilence || std::abs(v[2 * frame + 1]) > kSilence;
}

// The first and one past the last sounding frame; (size, size) when none sounds
std::pair<std::size_t, std::size_t> SoundingSpan(const std::vector<std::int16_t>& v)
{
    std::size_t frames = v.size() / 2, first = 0, end = frames;
    while (first < frames && !LoudFrame(v, first)) ++first;
    while (end > first && !LoudFrame(v, end - 1)) --end;
    return {first, first < frames ? end : frames};
}

// The tune's usual step from one frame to the next over frames [from, to):
// the mean size on both sides
int UsualStep(const std::vector<std::int16_t>& v, std::size_t from, std::size_t to)
{
    long long sum = 0, count = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
        for (std::size_t side = 0; side < 2; ++side, ++count) sum += std::abs(v[2 * i + side] - v[2 * (i - 1) + side]);
    return count ? int(sum / count) : 0;
}

// The largest magnitude of both sides within frames [from, to)
int Level(const std::vector<std::int16_t>& v, std::size_t from, std::size_t to)
{
    return std::max(PeakIn(v, 0, from, to), PeakIn(v, 1, from, to));
}

// Waits until the recording shows what is wanted
bool RecordingShows(const std::string& what, const std::function<std::vector<std::int16_t>()>& read,
                    const std::function<bool(const std::vector<std::int16_t>&)>& shows)
{
    return testsupport::WaitUntil(what, [&] { return shows(read()); });
}

TEST_F(RecordedGame, TheTitleTuneRisesFromSilenceAndF2RampsItDownWithoutAClick)
{
    Start();
    auto read = [this] { return Recorded(); };
    // Two seconds of tune...
    ASSERT_TRUE(RecordingShows("two seconds of the tune", read, [](const std::vector<std::int16_t>& v) {
        auto span = SoundingSpan(v);
        return span.first < v.size() / 2 && span.second - span.first > 2 * std::size_t(kRecordedHertz);
    }));
    testsupport::RunCommand("xdotool key F2");
    // ...then a quarter of a second of silence after it
    ASSERT_TRUE(RecordingShows("a quarter second of silence after F2", read, [](const std::vector<std::int16_t>& v) {
        auto span = SoundingSpan(v);
        return span.first < v.size() / 2 && v.size() / 2 - span.second > std::size_t(kRecordedHertz) / 4;
    }));
    std::vector<std::int16_t> heard = Recorded();
    Quit();

    auto [first, end] = SoundingSpan(heard);
    ASSERT_GT(first, 0u) << "the recording starts before the tune";
    int usualAtStart = UsualStep(heard, first + 10 * kMillis, first + 1010 * kMillis);
    int usualAtEnd = UsualStep(heard, end - 1020 * kMillis, end - 20 * kMillis);
    int levelAtStart = Level(heard, first + 5 * kMillis, first + 100 * kMillis);
    int levelAtEnd = Level(heard, end - 1020 * kMillis, end - 20 * kMillis);
    std::printf("tune from frame %zu to %zu; level %d and usual step %d after the start, %d and %d before the stop\n",
                first, end, levelAtStart, usualAtStart, levelAtEnd, usualAtEnd);
    ASSERT_GT(usualAtEnd, 50) << "the tune was playing";
    // The step from silence into the tune, and from the tune into silence,
    // is no bigger than the tune's usual step...
    EXPECT_LE(Level(heard, first, first + 1), usualAtStart) << "a click at the start";
    EXPECT_LE(Level(heard, end - 1, end), usualAtEnd) << "a click at the stop";
    // ...since the tune rises over its first milliseconds and falls over its
    // last ones: a ramp at each end, not a cut
    EXPECT_LT(Level(heard, first, first + kMillis / 2), levelAtStart / 4);
    EXPECT_LT(Level(heard, end - kMillis, end), levelAtEnd / 4);
}

} // namespace

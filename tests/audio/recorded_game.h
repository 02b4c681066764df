// The real binary under Xvfb with OpenAL's wave writer as its sound device:
// what the game sends to the speakers lands in a file that the test reads.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scores/save_file.h"
#include "tests/support/game_window.h"
#include "tests/support/process.h"

namespace audiotest {

inline constexpr int kRecordedHertz = 44100;

class RecordedGame : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testsupport::CopyStageFolder();
        ASSERT_FALSE(folder_.empty());
        recording_ = folder_ + "/speakers.wav";
        std::ofstream(folder_ + "/alsoft.conf") << "[general]\ndrivers=wave\nfrequency=44100\nchannels=stereo\n"
                                                   "sample-type=int16\n[wave]\nfile=" << recording_ << "\n";
    }
    void TearDown() override
    {
        testsupport::Kill(game_.process);
        testsupport::RemoveFolder(folder_);
    }
    // Starts the game with the tune on or off and waits for its title; the
    // mouse rests where a click starts a run and no bird flies
    void Start(bool music = true)
    {
        scores::PersistentValues values;
        values.musicOn = music;
        values.playerId = 77;
        scores::WriteSaveFile(values, folder_ + "/system/m013/ironing.hat");
        ASSERT_TRUE(testsupport::StartGame(game_, folder_ + "/varnick-bozzle", {"ALSOFT_CONF=" + folder_ + "/alsoft.conf"}));
        testsupport::RunCommand("xdotool mousemove --window " + game_.id + " 400 150");
    }
    void Quit() { EXPECT_EQ(testsupport::QuitFromTitle(game_), 0) << game_.process.stderrText; }

    // Left and right values of the recording so far (the writer fills in
    // its sizes only when it closes, so the data runs to the end of the file)
    std::vector<std::int16_t> Recorded() const
    {
        std::string bytes = testsupport::FileBytes(recording_);
        std::vector<std::int16_t> values;
        std::size_t data = bytes.find("data");
        if (data == std::string::npos) return values;
        std::size_t from = data + 8, count = (bytes.size() - from) / 4 * 2;
        values.resize(count);
        std::memcpy(values.data(), bytes.data() + from, count * 2);
        return values;
    }
    std::size_t RecordedFrames() const { return Recorded().size() / 2; }
    // The writer keeps time with the clock: waits until `frames` sound frames
    // are on disk
    bool WaitForRecordedFrames(std::size_t frames)
    {
        return testsupport::WaitUntil(std::to_string(frames) + " frames of sound",
                                      [&] { return RecordedFrames() >= frames; });
    }

    std::string folder_, recording_;
    testsupport::GameWindow game_;
};

// Of the 10 ms blocks in [from, to) frames, how many hold sound
inline int LoudBlocks(const std::vector<std::int16_t>& v, std::size_t from, std::size_t to)
{
    int loud = 0;
    const std::size_t block = kRecordedHertz / 100;
    for (std::size_t at = from; at + block <= to && 2 * (at + block) <= v.size(); at += block) {
        int peak = 0;
        for (std::size_t i = 2 * at; i < 2 * (at + block); ++i) peak = std::max(peak, std::abs(int(v[i])));
        loud += peak > 1000;
    }
    return loud;
}

// Where the loud 10 ms blocks of [from, to) start, in seconds, for a
// failure's message
inline std::string LoudTimes(const std::vector<std::int16_t>& v, std::size_t from, std::size_t to)
{
    std::string times;
    const std::size_t block = kRecordedHertz / 100;
    for (std::size_t at = from; at + block <= to && 2 * (at + block) <= v.size(); at += block)
        if (LoudBlocks(v, at, at + block) == 1) times += std::to_string(double(at) / kRecordedHertz).substr(0, 5) + " ";
    return times;
}

// How many 10 ms blocks the first sound from `from` on lasts: loud blocks
// until a tenth of a second is quiet; 0 when nothing sounds
inline int FirstBurstBlocks(const std::vector<std::int16_t>& v, std::size_t from)
{
    const std::size_t block = kRecordedHertz / 100;
    int loud = 0, quiet = 0;
    for (std::size_t at = from; 2 * (at + block) <= v.size() && quiet < 10; at += block) {
        const bool sounds = LoudBlocks(v, at, at + block) == 1;
        if (sounds) loud++, quiet = 0;
        else if (loud > 0) quiet++;
    }
    return loud;
}

} // namespace audiotest

// The real binary under Xvfb with OpenAL's wave writer as its sound device:
// what the game sends to the speakers lands in a file that the test reads.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace audiotest {

inline constexpr const char* kGameTitle = "Orvo's Pollux Framework";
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
        testsupport::Kill(game_);
        testsupport::RemoveFolder(folder_);
    }
    void Start()
    {
        ASSERT_TRUE(testsupport::Spawn({folder_ + "/varnick-bozzle"}, "/", game_,
                                       {"ALSOFT_CONF=" + folder_ + "/alsoft.conf"}));
        window_ = testsupport::WaitForWindow(kGameTitle, 10000);
        ASSERT_FALSE(window_.empty()) << game_.stderrText;
        testsupport::RunCommand("xdotool windowfocus --sync " + window_);
    }
    void Quit() { EXPECT_EQ(testsupport::QuitWithEscape(game_, window_, 10000), 0) << game_.stderrText; }

    // Left and right values of the recording so far (the writer fills in
    // its sizes only when it closes, so the data runs to the end of the file)
    std::vector<std::int16_t> Recorded() const
    {
        std::ifstream in(recording_, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> values;
        std::size_t data = bytes.find("data");
        if (data == std::string::npos) return values;
        std::size_t from = data + 8, count = (bytes.size() - from) / 4 * 2;
        values.resize(count);
        std::memcpy(values.data(), bytes.data() + from, count * 2);
        return values;
    }

    std::string folder_, recording_, window_;
    testsupport::Child game_;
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

} // namespace audiotest

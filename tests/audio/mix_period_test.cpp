// How often the sound device mixes decides how late an effect is heard.
// OpenAL reads its configuration once per process, so each case opens the
// device in a child process of its own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/audio/audio.h"
#include "engine/audio/loopback.h"

using namespace engine;

namespace {

struct Opened {
    int refresh = -1;           // mixes a second, -1 when the device did not open
    bool searchPathKept = false;
    bool noFileLeft = false;
};

class MixPeriodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/vb_mix_period_XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        folder_ = folder;
        // The wave writer stands for a sound card; nothing about periods here
        std::ofstream(folder_ + "/wave.conf") << "[general]\ndrivers=wave\nfrequency=44100\n[wave]\nfile="
                                              << folder_ + "/out.wav\n";
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    // Opens the game's sound driver in a child with the given home folder
    // contents and reports what it saw
    Opened OpenInChild(const std::string& playerConfig)
    {
        std::string home = folder_ + "/home";
        std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str());
        if (!playerConfig.empty()) std::ofstream(home + "/.alsoftrc") << playerConfig;
        int fds[2];
        if (pipe(fds) != 0) return {};
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            setenv("XDG_CONFIG_DIRS", "/nonexistent-a:/nonexistent-b", 1);
            setenv("ALSOFT_CONF", (folder_ + "/wave.conf").c_str(), 1);
            std::string tmp = folder_ + "/tmp";
            mkdir(tmp.c_str(), 0700);
            setenv("TMPDIR", tmp.c_str(), 1);
            StartAudio();
            Opened seen;
            int hertz = 0;
            if (SetAudioDriver("directsound") && AudioDeviceTiming(hertz, seen.refresh)) {
                const char* dirs = getenv("XDG_CONFIG_DIRS");
                seen.searchPathKept = dirs && std::string(dirs) == "/nonexistent-a:/nonexistent-b";
                seen.noFileLeft = rmdir(tmp.c_str()) == 0;   // empty again
            }
            ssize_t written = write(fds[1], &seen, sizeof seen);
            _exit(written == sizeof seen ? 0 : 1);
        }
        close(fds[1]);
        Opened seen;
        ssize_t got = read(fds[0], &seen, sizeof seen);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return got == sizeof seen ? seen : Opened{};
    }

    std::string folder_;
};

TEST_F(MixPeriodTest, TheGameAsksForShortPeriodsAndLeavesNoTrace)
{
    Opened seen = OpenInChild("");
    ASSERT_GT(seen.refresh, 0) << "the wave writer did not open";
    // 256 frames at 44100 Hz: 172 mixes a second (the default is 43)
    EXPECT_GE(seen.refresh, 150);
    EXPECT_TRUE(seen.searchPathKept);
    EXPECT_TRUE(seen.noFileLeft);
}

TEST_F(MixPeriodTest, APlayersOwnPeriodSettingWins)
{
    Opened seen = OpenInChild("[general]\nperiod_size = 2048\n");
    ASSERT_GT(seen.refresh, 0) << "the wave writer did not open";
    EXPECT_LE(seen.refresh, 25);
}

} // namespace

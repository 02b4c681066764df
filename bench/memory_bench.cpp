// Peak memory of the real game: the binary from a copy of the staged folder,
// on its own Xvfb, driven with xdotool as a player would. It shows the title
// for a while, a click starts a run that nobody plays (a hit ends it within
// seconds), the tally counts it and the title comes back. The process's
// peak resident size (VmHWM, every thread and every driver library
// included) is read from /proc at the title and again once the title is
// back after the run. Once per drawing back-end, chosen through the save
// file as a player's F3 would have left it.
//   bench_memory
#include <cstdio>
#include <fstream>
#include <string>

#include "scores/save_file.h"
#include "tests/support/game_window.h"
#include "tests/support/process.h"
#include "tests/support/x11_screen.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

long StatusKilobytes(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// A run's sky, where no text is drawn
bool RunShown(const Picture& p) { return p.WhiteIn(0, 0, 800, 220) == 0; }

struct TPeaks {
    long titleKb = -1, afterRunKb = -1;
};

// Title, run, tally and the title again; the peaks, or a reason it failed
bool PlayOnce(int renderer, TPeaks& peaks, std::string& failure)
{
    std::string folder = CopyStageFolder();
    scores::PersistentValues values;
    values.rendererChoice = renderer;
    values.playerId = 1;
    scores::WriteSaveFile(values, folder + "/system/m013/ironing.hat");
    GameWindow game;
    bool played = false;
    if (!StartGame(game, folder + "/varnick-bozzle")) failure = "the game did not show its title";
    if (failure.empty()) {
        // Two seconds of title frames before the first reading
        WaitForFrames(game, 120);
        peaks.titleKb = StatusKilobytes(game.process.pid, "VmHWM");
        RunCommand("xdotool mousemove --window " + game.id + " 400 330 && xdotool click 1");
        if (!WaitForPicture(game, "a run", RunShown)) failure = "the click started no run";
    }
    if (failure.empty() && !WaitForTitle(game)) failure = "the title did not come back after the run";
    if (failure.empty()) {
        peaks.afterRunKb = StatusKilobytes(game.process.pid, "VmHWM");
        played = QuitFromTitle(game) == 0;
        if (!played) failure = "the game did not quit cleanly";
    }
    Kill(game.process);
    if (!played && !game.process.stderrText.empty()) failure += ": " + game.process.stderrText;
    RemoveFolder(folder);
    return played;
}

} // namespace

int main()
{
    XServer server;
    std::string error;
    if (!StartXvfb(1024, 768, 24, server, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int failures = 0;
    for (int renderer : {0, 1}) {
        TPeaks peaks;
        std::string failure;
        if (PlayOnce(renderer, peaks, failure))
            std::printf("RESULT memory renderer=%d title_hwm_kb=%ld run_hwm_kb=%ld\n", renderer, peaks.titleKb,
                        peaks.afterRunKb);
        else {
            std::fprintf(stderr, "renderer %d: %s\n", renderer, failure.c_str());
            ++failures;
        }
        std::fflush(stdout);
    }
    StopXvfb(server);
    return failures == 0 ? 0 : 1;
}

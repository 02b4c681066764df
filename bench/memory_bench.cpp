// Peak memory of the real game: the binary from a copy of the staged folder,
// on its own Xvfb, driven with xdotool as a player would. It shows the title
// for a while, a click starts a run that nobody plays (a hit ends it within
// seconds), the tally counts it and the title comes back. The process's
// peak resident size (VmHWM, every thread and every driver library
// included) is read from /proc at the title and again once the title is
// back after the run. Once per drawing back-end, chosen through the save
// file as a player's F3 would have left it.
//   bench_memory
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "scores/save_file.h"
#include "tests/support/process.h"
#include "tests/support/x11_screen.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

const char* kWindowTitle = "Orvo's Pollux Framework";

long StatusKilobytes(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Text-white pixels in a box of the game's window
int WhiteIn(const ScreenShot& shot, const WindowGeometry& at, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = at.y + y0; y < at.y + y1 && y < shot.height; ++y)
        for (int x = at.x + x0; x < at.x + x1 && x < shot.width; ++x) {
            Rgb c = shot.At(x, y);
            count += c.r >= 230 && c.g >= 230 && c.b >= 230;
        }
    return count;
}

// The title's big words with the option labels and the board, which the
// tally does not show; or a run's sky, where no text is drawn
bool TitleShown(const ScreenShot& s, const WindowGeometry& at)
{
    return WhiteIn(s, at, 250, 70, 450, 130) > 100 && WhiteIn(s, at, 0, 0, 200, 30) > 20 &&
           WhiteIn(s, at, 450, 360, 630, 560) > 20;
}
bool RunShown(const ScreenShot& s, const WindowGeometry& at) { return WhiteIn(s, at, 0, 0, 800, 220) == 0; }

template <typename Condition>
bool WaitForScreen(const WindowGeometry& at, Condition holds, int timeoutMillis)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    do {
        ScreenShot shot;
        if (GrabScreen(shot) && holds(shot, at)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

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
    Child game;
    bool played = false;
    if (!Spawn({folder + "/varnick-bozzle"}, "/", game)) failure = "the game did not start";
    std::string window = failure.empty() ? WaitForWindow(kWindowTitle, 10000) : "";
    WindowGeometry at;
    if (failure.empty() && (window.empty() || !WindowOnScreen(window, at))) failure = "no game window";
    if (failure.empty() && !WaitForScreen(at, TitleShown, 10000)) failure = "no title";
    if (failure.empty()) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        peaks.titleKb = StatusKilobytes(game.pid, "VmHWM");
        RunCommand("xdotool windowfocus --sync " + window + " && xdotool mousemove --window " + window +
                   " 400 330 && xdotool click 1");
        if (!WaitForScreen(at, RunShown, 5000)) failure = "the click started no run";
    }
    if (failure.empty() && !WaitForScreen(at, TitleShown, 40000)) failure = "the title did not come back after the run";
    if (failure.empty()) {
        peaks.afterRunKb = StatusKilobytes(game.pid, "VmHWM");
        played = QuitWithEscape(game, window, 10000) == 0;
        if (!played) failure = "the game did not quit cleanly";
    }
    Kill(game);
    if (!played && !game.stderrText.empty()) failure += ": " + game.stderrText;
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

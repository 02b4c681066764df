// Wall time from process start to the first presented title frame. The
// program runs itself as a child many times: the parent notes the time just
// before exec, the child starts the game as the real binary does, presents
// one title frame and reports the time it ended. The save file, in a
// temporary folder, picks the drawing back-end (0 OpenGL, 1 the 2D
// renderer; the game's default is 1). "bare" times bench_bare_window
// instead, a bare SDL window with a GL context, one clear and one swap: the
// floor the game's figure is a ratio to. "all" times the three in turn,
// alternating run by run, so that one sitting gives comparable figures.
//   bench_startup [runs] [renderer|bare|all]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/display/display.h"
#include "game/flow/game.h"
#include "scores/save_file.h"
#include "tests/support/xvfb.h"

namespace {

double NowMillis()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int RunChild(int reportFd, const char* save)
{
    if (chdir(VB_STAGE_DIR) != 0) return 1;
    scores::SetSaveFilePath(save);
    game::Game g;
    game::Stage stage = game::Startup(g);
    while (stage != game::Stage::Title) stage = game::Step(g, stage);
    game::TitleFrame(g);
    double done = NowMillis();
    if (write(reportFd, &done, sizeof done) != sizeof done) return 1;
    engine::CloseGraphics();
    return 0;
}

// The child: the game from its start (renderer picked by the save file),
// or the bare window
double RunOnce(const char* self, const std::string& save, bool bare)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    double start = NowMillis();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        if (bare) {
            std::string program = std::string(self);
            program = program.substr(0, program.rfind('/')) + "/bench_bare_window";
            execl(program.c_str(), program.c_str(), fd.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(self, self, "--child", fd.c_str(), save.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    close(fds[1]);
    double done = -1;
    if (read(fds[0], &done, sizeof done) != sizeof done) done = -1;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return done < 0 ? -1 : done - start;
}

// The save file that picks a renderer, in a folder of its own
std::string SaveChoosing(int renderer)
{
    char folder[] = "/tmp/vb-startup-XXXXXX";
    if (!mkdtemp(folder)) return "";
    const std::string save = std::string(folder) + "/ironing.hat";
    scores::PersistentValues values;
    values.rendererChoice = renderer;
    values.playerId = 1;
    scores::WriteSaveFile(values, save);
    return save;
}

void Report(const std::string& what, std::vector<double> times)
{
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    std::printf("%s: process start to first presented frame over %zu runs: median %.1f ms, min %.1f ms, max %.1f ms\n",
                what.c_str(), times.size(), times[times.size() / 2], times.front(), times.back());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return RunChild(std::atoi(argv[2]), argv[3]);
    testsupport::XServer server;
    std::string error;
    if (!testsupport::StartXvfb(1024, 768, 24, server, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    const std::string which = argc > 2 ? argv[2] : "1";
    // -1 the bare window, else a renderer setting
    std::vector<int> kinds;
    if (which == "all") kinds = {-1, 0, 1};
    else kinds = {which == "bare" ? -1 : std::atoi(which.c_str())};
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    std::vector<std::string> saves;
    for (int kind : kinds) saves.push_back(kind < 0 ? "" : SaveChoosing(kind));
    std::vector<std::vector<double>> times(kinds.size());
    for (int i = 0; i < runs; ++i)
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            double t = RunOnce(self, saves[k], kinds[k] < 0);
            if (t < 0) std::fprintf(stderr, "run %d of %s failed\n", i, which.c_str());
            else times[k].push_back(t);
        }
    testsupport::StopXvfb(server);
    for (const std::string& save : saves) {
        if (save.empty()) continue;
        std::remove(save.c_str());
        rmdir(save.substr(0, save.rfind('/')).c_str());
    }
    bool any = false;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        Report(kinds[k] < 0 ? "bare SDL window with a GL context" : "renderer " + std::to_string(kinds[k]), times[k]);
        any = any || !times[k].empty();
    }
    if (kinds.size() > 1 && !times[0].empty())
        for (std::size_t k = 1; k < kinds.size(); ++k)
            if (!times[k].empty()) {
                std::sort(times[0].begin(), times[0].end());
                std::sort(times[k].begin(), times[k].end());
                std::printf("renderer %d / bare: %.2f\n", kinds[k], times[k][times[k].size() / 2] / times[0][times[0].size() / 2]);
            }
    return any ? 0 : 1;
}

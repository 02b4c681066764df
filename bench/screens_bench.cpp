// CPU per frame of the game's real title frame and of a heavy run frame
// (the run frame function with 40 objects, 20 birds and 2000 particles on
// screen at the start of every frame), on one drawing back-end, either at
// the game's own 60 fps pacing (its Flip(-1)) or uncapped (the same frame
// functions and the same pacing code under a clock that never sleeps).
// The game starts as the real binary does, from the staged folder, with a
// save file of its own in a temporary folder choosing the back-end.
//
//   bench_screens title|run RENDERER paced|uncapped [WARM SECONDS] [--use-display]
//
// RENDERER is the game's setting: 0 OpenGL, 1 the SDL 2D renderer. The
// program starts its own Xvfb unless told to use $DISPLAY. It prints the
// window's MARK lines and one RESULT line (bench/frame_window.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/frame_window.h"
#include "bench/heavy_scene.h"
#include "engine/audio/audio.h"
#include "engine/display/display.h"
#include "engine/platform/platform.h"
#include "game/flow/game.h"
#include "game/flow/screens.h"
#include "game/flow/sounds.h"
#include "scores/save_file.h"
#include "tests/support/xvfb.h"

namespace {

struct TOptions {
    bool run = false;
    int renderer = 0;
    bool paced = true;
    double warm = 1, seconds = 5;
    bool useDisplay = false;
};

bool ParseOptions(int argc, char** argv, TOptions& o)
{
    if (argc < 4) return false;
    std::string screen = argv[1], pacing = argv[3];
    if ((screen != "title" && screen != "run") || (pacing != "paced" && pacing != "uncapped")) return false;
    o.run = screen == "run";
    o.renderer = std::atoi(argv[2]);
    o.paced = pacing == "paced";
    int positional = 0;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--use-display") == 0) o.useDisplay = true;
        else if (positional++ == 0) o.warm = std::atof(argv[i]);
        else o.seconds = std::atof(argv[i]);
    }
    return o.renderer == 0 || o.renderer == 1;
}

void NeverSleep(int) {}

// A save file that picks the back-end, as a player's F3 would have left it
std::string SaveChoosingRenderer(int renderer)
{
    char folder[] = "/tmp/vb-bench-XXXXXX";
    if (!mkdtemp(folder)) return "";
    std::string path = std::string(folder) + "/ironing.hat";
    scores::PersistentValues values;
    values.rendererChoice = renderer;
    values.playerId = 1;
    scores::WriteSaveFile(values, path);
    return path;
}

void RemoveSave(const std::string& path)
{
    std::remove(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

// Title frames until the window closes; a frame that leaves the title
// (which nobody's input asks for here) ends the benchmark as a failure
bool MeasureTitle(game::Game& g, bench::TFrameWindow& window)
{
    do {
        if (game::TitleFrame(g) != game::Stage::Title) return false;
    } while (window.FrameDone());
    return true;
}

// Run frames from the heavy scene; between frames, and off the clock, the
// lists are brought back up to the scene's load and a hit is forgotten
bool MeasureRun(game::Game& g, bench::TFrameWindow& window)
{
    game::StopTune(g);
    game::BeginRun(g);
    play::RunState scene = bench::HeavyScene(g.run.art);
    scene.playSound = g.run.playSound;
    g.run = scene;
    bench::TTopUp next;
    do {
        game::RunFrame(g);
        bench::TCpuClocks before = bench::ReadClocks();
        bench::TopUp(g.run, scene, next);
        window.Exclude(bench::ReadClocks().thread - before.thread);
    } while (window.FrameDone());
    std::printf("scene objects=%d birds=%d particles=%d\n", scene.objects.Count(), scene.birds.Count(),
                scene.particles.Count());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: bench_screens title|run 0|1 paced|uncapped [WARM SECONDS] [--use-display]\n");
        return 2;
    }
    testsupport::XServer server;
    std::string error;
    if (!o.useDisplay && !testsupport::StartXvfb(1024, 768, 24, server, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string save = SaveChoosingRenderer(o.renderer);
    if (save.empty() || chdir(VB_STAGE_DIR) != 0) return 1;
    scores::SetSaveFilePath(save);

    game::Game g;
    game::Stage stage = game::Startup(g);
    while (stage != game::Stage::Title) stage = game::Step(g, stage);
    if (!o.paced) engine::SetDisplayClock({engine::platform::SystemMillis, NeverSleep});

    bench::TFrameWindow window(o.warm, o.seconds);
    bool measured = o.run ? MeasureRun(g, window) : MeasureTitle(g, window);
    const char* pacing = o.paced ? "paced" : "uncapped";
    std::string audio = engine::CurrentAudioDriver().Name();
    for (char& c : audio)
        if (c == ' ') c = '_';
    std::string tag = std::string("screen=") + (o.run ? "run" : "title") + " renderer=" + std::to_string(o.renderer) +
                      " pacing=" + pacing + " audio=" + audio;
    if (measured) std::printf("%s\n", window.ResultLine(tag).c_str());
    else std::fprintf(stderr, "the title screen was left during the measurement\n");

    engine::ResetDisplayClock();
    game::QuitSequence(g);
    RemoveSave(save);
    if (!o.useDisplay) testsupport::StopXvfb(server);
    return measured ? 0 : 1;
}

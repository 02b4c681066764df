// run_replay FILE [--art DIR] [--frames DIR]: plays a recorded run again
// (the best run a game keeps, or one downloaded from a board's /runs/RANK)
// and prints its total, frame count and final random state beside what the
// file claims. Exit status 0 when the replay reaches the claim, 1 when not,
// 2 for a file that is no run.
//
// --frames DIR draws every frame to DIR/frame-000001.png and on, on a
// display (DISPLAY, e.g. under xvfb-run), for a moderator to look at: the
// run before a plain sky, the crosshair where the last shot went.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/display/display.h"
#include "engine/draw/canvas.h"
#include "engine/draw/gl/gl_canvas_driver.h"
#include "engine/draw/pixmap_loader.h"
#include "engine/platform/platform.h"
#include "game/play/replay.h"
#include "scores/run_file.h"

using namespace engine;

namespace {

struct Options {
    std::string file, art = play::DefaultArtFolder(), frames;
};

bool ReadOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--art" || a == "--frames") && i + 1 < argc) (a == "--art" ? o.art : o.frames) = argv[++i];
        else if (a.rfind("--", 0) != 0 && o.file.empty()) o.file = a;
        else return false;
    }
    return !o.file.empty();
}

bool OpenPictureDisplay(std::string& error)
{
    if (!platform::Startup(error)) return false;
    SetGraphicsDriver(GLCanvasDriver(), GRAPHICS_BACKBUFFER);
    if (!OpenGraphics(800, 600, 0, 60, 0)) return error = GraphicsError(), false;
    SetBlend(BLEND_ALPHA);
    SetClsColor(110, 150, 230);
    return true;
}

// A plain sky behind the run
class PlainSky final : public play::RunScenery {
public:
    void BeforeSun() override { Cls(); }
    void AfterSun() override {}
};

void PrintOutcome(const char* what, const play::RunOutcome& o)
{
    std::printf("%-8s total %d  frames %d  random %d  shot %d  missed %d  passed %d  ended by %s\n", what, o.total,
                o.frames, o.finalRandom, o.birdsShot, o.birdsMissed, o.objectsPassed,
                o.endedBy == 1 ? "a hit" : o.endedBy == 99 ? "Escape" : "nothing");
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ReadOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: run_replay FILE [--art DIR] [--frames DIR]\n");
        return 2;
    }
    std::ifstream in(o.file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    play::RunRecording run;
    std::string error;
    if (!in || !scores::DecodeRun(bytes, run, error)) {
        std::fprintf(stderr, "run_replay: %s: %s\n", o.file.c_str(), in ? error.c_str() : "cannot be read");
        return 2;
    }
    if (!o.frames.empty() && !OpenPictureDisplay(error)) {
        std::fprintf(stderr, "run_replay: no display for --frames: %s\n", error.c_str());
        return 2;
    }
    play::RunArt art = play::LoadRunArt(o.art, error);
    if (!art.gfxSheet) {
        std::fprintf(stderr, "run_replay: %s\n", error.c_str());
        return 2;
    }
    PlainSky sky;
    int written = 0;
    auto picture = [&](const play::RunState&, int frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", frame + 1);
        std::shared_ptr<TPixmap> p = GrabPixmap(0, 0, 800, 600);
        if (p && SavePixmapPng(*p, o.frames + name)) ++written;
        Flip(0);
    };
    play::ReplayResult replay = o.frames.empty() ? play::ReplayRun(run, art)
                                                 : play::ReplayRun(run, art, &sky, picture);
    PrintOutcome("claimed", run.outcome);
    PrintOutcome("replayed", replay.outcome);
    if (!o.frames.empty()) std::printf("%d frames drawn to %s\n", written, o.frames.c_str());
    bool same = replay.ok && replay.outcome == run.outcome;
    if (!replay.ok) std::printf("refused: %s\n", replay.error.c_str());
    else std::printf("%s\n", same ? "verified: the replay reaches the claim" : "refused: the replay differs from the claim");
    if (!o.frames.empty()) CloseGraphics();
    return same ? 0 : 1;
}

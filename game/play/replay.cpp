// Replaying a recorded run, and the headless canvas replays draw on.
#include "game/play/replay.h"

#include <filesystem>
#include <unistd.h>

#include "engine/draw/collision.h"
#include "engine/draw/image.h"
#include "engine/draw/pixmap_loader.h"
#include "game/play/steps.h"

namespace play {

using namespace engine;

namespace {

// Frame indices are shown counting from 1, so index 0 reads "frame 1".
std::string FrameText(int frame) { return "frame " + std::to_string(frame + 1); }

// The run must go on through every frame but the last and end in the last,
// the way the recording says
std::string EndError(const RunState& run, int frame, int frames, int endedBy)
{
    // An empty string means the frame agrees with the recording. A last frame whose endedBy is not
    // 1 passes this check whatever runOver holds.
    bool last = frame == frames - 1;
    if (!last && run.runOver) return "the run ends at " + FrameText(frame) + " of " + std::to_string(frames);
    if (last && endedBy == 1 && run.runOver != 1) return "the run is not hit in its last frame";
    return "";
}

// Reports the size it was built with, at depth 0, 60 hertz and no flags. Closing it does nothing.
class HeadlessDisplay final : public TGraphics {
public:
    HeadlessDisplay(TGraphicsDriver* driver, int width, int height) : driver_(driver), width_(width), height_(height) {}
    TGraphicsDriver* Driver() override { return driver_; }
    void GetSettings(int& width, int& height, int& depth, int& hertz, int& flags) override
    {
        width = width_, height = height_, depth = 0, hertz = 60, flags = 0;
    }
    void Close() override {}

private:
    TGraphicsDriver* driver_;
    int width_, height_;
};

// Drawing a frame does nothing, so a replay runs every draw call without producing pixels.
class HeadlessFrame final : public TImageFrame {
public:
    void Draw(float, float, float, float, float, float) override {}
};

} // namespace

// Everything is fresh for each replay. ApplyRunStart comes after BeginRun so the recorded
// carried-over state replaces what BeginRun set.
ReplayResult ReplayRun(const RunRecording& recording, const RunArt& art, RunScenery* scenery,
                       const ReplayFrameHook& afterFrame)
{
    EnsureCanvas();
    RandomState random;
    SunPulse sun;
    RunState run;
    run.art = art;
    run.random = &random;
    BeginRun(run);
    ApplyRunStart(recording.start, run, sun, random);
    ReplayResult result;
    const int frames = int(recording.frames.size());
    // An empty recording, or one longer than any the recorder can make, returns its error before
    // any frame is stepped.
    if (frames < 1 || frames > kMaxRunFrames) {
        result.error = "a run of " + std::to_string(frames) + " frames";
        return result;
    }
    for (int f = 0; f < frames; ++f) {
        StepRunFrame(run, sun, recording.frames[size_t(f)], scenery);
        // The hook sees the run after the frame's step and before the frame is ended.
        if (afterFrame) afterFrame(run, f);
        // The Escape ending is passed only in the last frame, and only when the recording says the
        // run ended by Escape (99).
        EndRunFrame(run, f == frames - 1 && recording.outcome.endedBy == 99);
        result.error = EndError(run, f, frames, recording.outcome.endedBy);
        if (!result.error.empty()) {
            // The outcome covers the f + 1 frames stepped so far, and ResetCollisions(0) runs on
            // both ways out.
            result.outcome = CaptureOutcome(run, f + 1, random);
            ResetCollisions(0);
            return result;
        }
    }
    ResetCollisions(0);
    result.outcome = CaptureOutcome(run, frames, random);
    result.ok = true;
    return result;
}

ReplayResult VerifyRun(const RunRecording& recording, const RunArt& art)
{
    ReplayResult result = ReplayRun(recording, art);
    if (!result.ok) return result;
    const RunOutcome& claim = recording.outcome;
    const RunOutcome& seen = result.outcome;
    // The total is compared first to give a specific message. The defaulted == then also checks
    // frames, endedBy, each count and the final random value.
    if (seen.total != claim.total) {
        result.ok = false;
        result.error = "the replay scores " + std::to_string(seen.total) + ", not the " +
                       std::to_string(claim.total) + " claimed";
    } else if (!(seen == claim)) {
        result.ok = false;
        result.error = "the replay's counts or random state differ from the recording's";
    }
    return result;
}

RunArt LoadRunArt(const std::string& folder, std::string& error)
{
    RegisterPixmapLoaders();
    // The mask colour is set before loading so each sheet is loaded with it.
    SetMaskColor(255, 0, 255);
    struct Sheet {
        const char* file;
        int cell, count;
        std::shared_ptr<TImage> RunArt::*slot;
    };
    const Sheet sheets[] = {{"varnicka.png", 64, 100, &RunArt::playerSheet},
                            {"gfx.png", 64, 100, &RunArt::gfxSheet},
                            {"particles.png", 8, 6, &RunArt::particleSheet}};
    RunArt art;
    for (const Sheet& s : sheets) {
        std::string path = folder + "/" + s.file;
        // Player and object sheets are cut into 100 cells of 64 by 64, and particles into 6 cells
        // of 8 by 8.
        std::shared_ptr<TImage> image = LoadAnimImage(path, s.cell, s.cell, 0, s.count);
        if (!image) {
            error = "Unable to load " + path;
            // On the first sheet that fails, the error names its path and an empty RunArt is
            // returned, so sheets already loaded are dropped.
            return {};
        }
        // The handle goes to each cell's middle, so drawn positions are the cells' centres.
        MidHandleImage(*image);
        art.*s.slot = image;
    }
    return art;
}

std::string DefaultArtFolder()
{
    char path[4096];
    // readlink adds no terminator, so only its n bytes are used. On failure, "./x" cut after its
    // last "/" leaves "./".
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder = n > 0 ? std::string(path, std::size_t(n)) : std::string("./x");
    // The trailing "/" is kept so each candidate can be appended directly.
    folder.erase(folder.find_last_of('/') + 1);
    const char* candidates[] = {"system/m013", "../stage/system/m013", "../share/varnick-score-server",
                                "../share/games/varnick-bozzle/system/m013"};
    // Named without the "..", as an operator would write it
    auto named = [&](const char* c) { return std::filesystem::path(folder + c).lexically_normal().string(); };
    // The first candidate with a readable gfx.png wins. When none has one, the last candidate is
    // returned unchecked.
    for (const char* c : candidates)
        if (::access((folder + c + "/gfx.png").c_str(), R_OK) == 0) return named(c);
    return named(candidates[3]);
}

//---- The headless canvas

std::vector<TGraphicsMode> HeadlessCanvasDriver::GraphicsModes() { return {{800, 600, 32, 60}}; }

std::shared_ptr<TGraphics> HeadlessCanvasDriver::CreateGraphics(int width, int height, int, int, int)
{
    // Depth, hertz and flags are ignored; only the size reaches the headless display.
    return TCanvasGraphics::Create(std::make_shared<HeadlessDisplay>(this, width, height), this);
}

void HeadlessCanvasDriver::SetGraphics(std::shared_ptr<TGraphics> graphics)
{
    // Anything that is not canvas graphics, including null, leaves no current canvas.
    current_ = std::dynamic_pointer_cast<TCanvasGraphics>(graphics);
    if (current_) current_->MakeCurrent();
    else TCanvasGraphics::ClearCurrent();
}

std::shared_ptr<TImageFrame> HeadlessCanvasDriver::CreateFrameFromPixmap(std::shared_ptr<TPixmap>, int)
{
    // Every pixmap gets the same empty frame, and the pixmap itself is not kept.
    static const auto frame = std::make_shared<HeadlessFrame>();
    return frame;
}

std::shared_ptr<TPixmap> HeadlessCanvasDriver::GrabPixmap(int, int, int width, int height)
{
    // A new pixmap of the asked size, with nothing read from the canvas.
    return TPixmap::Create(width, height, PF_RGBA8888);
}

void EnsureCanvas()
{
    // A canvas that is already current, such as the running game's, is kept. Otherwise the static
    // driver makes an 800 by 600 one that lasts for the whole program.
    if (CurrentCanvas()) return;
    static HeadlessCanvasDriver driver;
    driver.SetGraphics(driver.CreateGraphics(800, 600, 0, 60, 0));
}

} // namespace play

// The game's whole state in one object, and the stages and screens of the flow.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/draw/font.h"
#include "engine/draw/image.h"
#include "game/play/recording.h"
#include "game/play/run.h"
#include "game/play/steps.h"
#include "scores/save_file.h"

namespace game {

// Where the flow goes next; each screen is a loop of frame functions
enum class Stage { SetUpDisplay, EnterTitle, Title, BeginRun, Run, EndOfRun, ScoreTally, Tally, Quit };

// Loaded once, at the first display set-up, and kept for the whole program
struct Resources {
    std::shared_ptr<engine::TImage> playerSheet;
    std::shared_ptr<engine::TImage> gfxSheet;
    std::shared_ptr<engine::TImage> particleSheet;
    std::shared_ptr<engine::TImage> barImage;
    std::shared_ptr<engine::TImageFont> bigFont;     // title words, the tally
    std::shared_ptr<engine::TImageFont> smallFont;   // help lines and captions
    std::shared_ptr<engine::TImageFont> digitFont;   // name and score figures
    // 100 effect slots, 1 to 5 used; made at the first display set-up and
    // refilled at every one, since sounds belong to the driver that loaded them
    std::vector<std::shared_ptr<engine::TSound>> sounds;
};

// One text a screen draws: null font means the built-in one
struct ScreenText {
    std::shared_ptr<engine::TImageFont> font;
    std::u16string text;
    int x = 0, y = 0;
    int centred = 0;   // 1 centred on x, y; 0 top-left corner at x, y
};

// A screen's texts as last made, with what they were made from
struct ScreenTextCache {
    std::vector<ScreenText> title, labels;
    std::u16string name, board;
    int best = -1, depth = -1, music = -1, renderer = -1;
    const engine::TImageFont* fonts[3] = {nullptr, nullptr, nullptr};
    bool titleMade = false, labelsMade = false;
};

// The scrolling rows and the sun behind the title and every run
struct Backdrop {
    int scrollPos = 0;
    // The pulse of the sun's first ray layer and the frame count that turns
    // the rays and the rolling object: a run reads and replays them
    play::SunPulse sun;
    // The sky rows blended once per display (backdrop.cpp), and the display
    // they were made on; due from the second frame of a display
    std::shared_ptr<engine::TImage> sky;
    int skyGeneration = 0;
    bool skyDue = false;
};

// The title screen between two visits' entries
struct TitleScreen {
    int escapeLatch = 0;
    int quitRequested = 0;
    int boardUpdateAllowed = 0;   // the right button may update the board once per visit
    ScreenTextCache texts;
};

// The tally: each count as shown so far (-1 before its line shows)
struct TallyScreen {
    int shotShown = -1, missedShown = -1, passedShown = -1;
    int wait = 0;
};

// The display as the option keys and the set-up leave it
struct DisplayState {
    int rebuild = 0;          // F1 or F3 asked for a new display
    bool setUpOnce = false;   // the art is loaded once, at the first set-up
};

// The title tune's stream; opened the first time at start-up
struct TuneState {
    std::shared_ptr<engine::TChannel> channel;
    bool openedOnce = false;
};

struct Game {
    // Name, best score, player number, the three settings and the last
    // score board: what the save file keeps
    scores::PersistentValues saved;
    int dataModified = 0;

    // Between the screens: the frame's left-button hits, taken by the
    // backdrop, and the run's total from the tally to the title
    int shotPending = 0;
    int runTotal = 0;

    Backdrop backdrop;
    TitleScreen title;
    // The run: the player, objects, birds, particles, and the counters the
    // tally counts up (run.runOver: 0 while it goes on, 1 hit, 99 Escape)
    play::RunState run;
    // Every run recorded as it is played; the one that set the best is kept
    // beside the save file (best_run.h)
    play::RunRecorder recorder;
    TallyScreen tally;
    DisplayState display;
    TuneState tune;
    Resources res;

    int tuneStarts = 0;   // times the title tune was started afresh
};

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;
inline constexpr int kHertz = 60;
inline constexpr const char* kAppTitle = "Orvo's Pollux Framework";

// Engine and game start-up up to the first stage
Stage Startup(Game& g);
Stage SetUpDisplay(Game& g);
Stage EnterTitle(Game& g);
Stage TitleFrame(Game& g);
// Runs one stage or one frame of the current screen
Stage Step(Game& g, Stage stage);
// Start-up, then the stages until the quit sequence
void RunGame(Game& g);
void QuitSequence(Game& g);

// Alpha 1, rotation 0, scale 1 x 1, white, handle 0, 0 (shared with the run)
using play::ResetDrawState;

// Advances and draws the scrolling rows and the sun at the start of every
// title frame; takes the frame's left-button hits into shotPending
void StepBackdrop(Game& g);
// The same drawing around a run's own sun step (StepRunFrame)
class RunBackdrop final : public play::RunScenery {
public:
    explicit RunBackdrop(Game& g) : g_(g) {}
    void BeforeSun() override;
    void AfterSun() override;

private:
    Game& g_;
};
// Where a backdrop row's middle copy starts left of 0 at a scroll position
int BackdropRowOffset(int scrollPos, int row);

} // namespace game

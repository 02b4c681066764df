// The title, the run frame and the tally, driven frame by frame with events
// sent through the real input hook, on a real display.
#include <gtest/gtest.h>

#include "engine/display/display.h"
#include "engine/draw/canvas.h"
#include "engine/draw/font.h"
#include "engine/draw/gl/gl_canvas_driver.h"
#include "engine/input/event.h"
#include "engine/input/input.h"
#include "game/flow/game.h"
#include "game/flow/screens.h"
#include "game/flow/sounds.h"
#include "scores/save_file.h"
#include "tests/display/fake_clock.h"
#include "tests/support/game_folder.h"
#include "tests/support/private_network.h"

using namespace engine;
using game::Stage;

namespace {

// Builds one event from an id, a data value and a mouse position and emits it, so the tests feed
// input through the same hook real events use; nothing is read until the next frame runs.
void Send(int id, int data, int x = 0, int y = 0) { TEvent::Create(id, nullptr, data, 0, x, y).Emit(); }
void Press(int key) { Send(EVENT_KEYDOWN, key); }
void Release(int key) { Send(EVENT_KEYUP, key); }
// Both events are queued before any frame reads them, so a frame sees the press and the release
// together; tests that need a key held across frames call Press and Release apart.
void Tap(int key)
{
    Press(key);
    Release(key);
}
void Type(int code) { Send(EVENT_KEYCHAR, code); }
void Click(int button)
{
    Send(EVENT_MOUSEDOWN, button);
    Send(EVENT_MOUSEUP, button);
}
void MoveMouse(int x, int y) { Send(EVENT_MOUSEMOVE, 0, x, y); }

// Counts calls to CountSaveWrite while it is installed as the save-write hook; a test resets it
// before counting, and TearDown removes the hook so later tests add nothing.
int gSaveWrites = 0;
void CountSaveWrite(const std::string&) { ++gSaveWrites; }

// The game is started once for the whole suite and brought to its title, which opens the display
// and loads the art; each test then gets a fresh game::Game that borrows those resources.
class Screens : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Kept on the heap for the whole suite because each SetUp copies its resources; it is
        // deleted only after the graphics are closed.
        started_ = new game::Game;
        Stage stage = game::Startup(*started_);
        while (stage != Stage::Title) stage = game::Step(*started_, stage);
        // Frames are paced by a clock that only moves when slept on
        testsupport::FakeClock::Install();
    }
    // Undoes the fake clock from set-up before the display is closed; the started game goes last,
    // after nothing draws with its art.
    static void TearDownTestSuite()
    {
        ResetDisplayClock();
        CloseGraphics();
        delete started_;
    }
    // A fresh game on the open display, with the art loaded once, on its title
    void SetUp() override
    {
        // Events left over from an earlier test would otherwise reach this test's first frame.
        FlushInput();
        FlushMouse();
        // Copies the resource handles, so the fresh game draws with the art already loaded; the F3
        // test checks that the sheet is still this same object after a rebuild.
        g.res = started_->res;
        g.display.setUpOnce = true;
        // A fixed id, which the F3 test expects to survive a renderer switch unchanged.
        g.saved.playerId = 777;
        // Renderer 0 is the one the open display uses: the F3 test finds the GL driver back after
        // returning to it.
        g.saved.rendererChoice = 0;
        ASSERT_EQ(game::EnterTitle(g), Stage::Title);
    }
    void TearDown() override
    {
        scores::SetSaveWriteTestHook(nullptr);
        FlushInput();
        FlushMouse();
    }
    // The stages up to the next title frame, through set-up and entry
    Stage StepUntil(Stage stage, Stage wanted, int limit = 1000)
    {
        for (int i = 0; i < limit && stage != wanted; ++i) stage = game::Step(g, stage);
        return stage;
    }
    // Frames with Escape up, so that a later press may quit
    void ClearEscapeLatch()
    {
        ASSERT_EQ(game::TitleFrame(g), Stage::Title);
        ASSERT_EQ(g.title.escapeLatch, 0);
    }
    scores::PersistentValues SavedOnDisk()
    {
        // The name starts as a marker, so a read that does not fill it in shows as "(not read)".
        scores::PersistentValues values;
        values.playerName = u"(not read)";
        scores::ReadSaveFile(values, [] { return -1; });
        return values;
    }

    static inline game::Game* started_ = nullptr;
    game::Game g;
};

// True only for a label with exactly this text on row y, at x 0, with no font of its own and not
// centred.
bool HasLabel(const game::Game& g, std::u16string_view text, int y)
{
    for (const game::ScreenText& t : game::OptionLabels(g))
        if (t.text == text && t.y == y && t.x == 0 && !t.font && t.centred == 0) return true;
    return false;
}

//---- Name editing

TEST_F(Screens, TypingTakesOneCharacterAFrameAboveSpaceUpToTen)
{
    g.saved.playerName = u"";
    // Of these sixteen codes, A, the character 255 and b to i are the ten the name keeps; j and k
    // come after it is full.
    const int typed[] = {'A', ' ', 9, '|', 0x263A, 255, 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
    for (int code : typed) Type(code);
    // One frame per queued code, since a frame takes at most one character.
    for (std::size_t i = 0; i < std::size(typed); ++i) ASSERT_EQ(game::TitleFrame(g), Stage::Title);
    // Space, tab, "|" and a character the save file cannot hold are refused;
    // the eleventh accepted character finds the name full
    EXPECT_EQ(g.saved.playerName, u"A\u00FFbcdefghi");
}

TEST_F(Screens, BackspaceRemovesOneCharacterAFrameDownToEmpty)
{
    g.saved.playerName = u"abc";
    // Three taps queued before one frame still remove a single character: "abc" becomes "ab".
    for (int i = 0; i < 3; ++i) Tap(KEY_BACKSPACE);
    game::TitleFrame(g);
    EXPECT_EQ(g.saved.playerName, u"ab");
    Tap(KEY_BACKSPACE);
    game::TitleFrame(g);
    Tap(KEY_BACKSPACE);
    game::TitleFrame(g);
    EXPECT_EQ(g.saved.playerName, u"");
    // A backspace on an empty name leaves it empty.
    Tap(KEY_BACKSPACE);
    game::TitleFrame(g);
    EXPECT_EQ(g.saved.playerName, u"");
}

TEST_F(Screens, ASavedTwelveCharacterNameIsCutInTheFirstTitleFrame)
{
    g.saved.playerName = u"Abcdefghijkl";
    // The save file holds all twelve characters, as the read back shows; only the first title
    // frame after entry cuts the name to its first ten.
    scores::WriteSaveFile(g.saved);
    g.saved.playerName = u"";
    scores::ReadSaveFile(g.saved, [] { return 1; });
    ASSERT_EQ(g.saved.playerName, u"Abcdefghijkl");
    game::EnterTitle(g);
    game::TitleFrame(g);
    EXPECT_EQ(g.saved.playerName, u"Abcdefghij");
}

TEST_F(Screens, ChangedArtForcesTheNameAndScoreWhateverIsTyped)
{
    // With the data marked as changed, the frame forces the name and the best score even though a
    // character is queued and the run total of 900 beats the best.
    g.dataModified = 1;
    g.saved.bestScore = 500;
    g.runTotal = 900;
    Type('x');
    game::TitleFrame(g);
    EXPECT_EQ(g.saved.playerName, u"Dag Nabbit");
    EXPECT_EQ(g.saved.bestScore, 0);
}

//---- Leaving the title

TEST_F(Screens, AClickPendingWhenTheTitleIsEnteredDoesNotStartARun)
{
    // As in the pause after a run: the click arrives before the title shows
    Click(MOUSE_LEFT);
    // The first frame after entry must leave the queued click unused; only a click after that
    // frame begins a run.
    game::EnterTitle(g);
    EXPECT_EQ(game::TitleFrame(g), Stage::Title);
    Click(MOUSE_LEFT);
    EXPECT_EQ(game::TitleFrame(g), Stage::BeginRun);
}

TEST_F(Screens, EscapeHeldFromARunEndedByEscapeDoesNotQuitTheTitle)
{
    Click(MOUSE_LEFT);
    ASSERT_EQ(game::TitleFrame(g), Stage::BeginRun);
    // The click that started the run fires no shot
    Click(MOUSE_LEFT);
    // The second click is queued before the run begins, yet the run's first recorded frame has no
    // hits.
    ASSERT_EQ(game::BeginRun(g), Stage::Run);
    ASSERT_EQ(game::RunFrame(g), Stage::Run);
    ASSERT_EQ(g.recorder.recording.frames.size(), 1u);
    EXPECT_EQ(g.recorder.recording.frames[0].hits, 0);
    Press(KEY_ESCAPE);
    ASSERT_EQ(game::RunFrame(g), Stage::EndOfRun);
    // An Escape-ended run leaves runOver at 99.
    EXPECT_EQ(g.run.runOver, 99);
    ASSERT_EQ(StepUntil(Stage::EndOfRun, Stage::Title), Stage::Title);
    // Still held: the keyboard repeats it, and a press may even come in
    // just as the title is entered
    Press(KEY_ESCAPE);
    // Each repeat is queued before its frame, and none of them counts as a new press.
    for (int i = 0; i < 5; ++i) {
        Send(EVENT_KEYREPEAT, KEY_ESCAPE);
        ASSERT_EQ(game::TitleFrame(g), Stage::Title) << "frame " << i;
    }
    // Only a press after a frame that saw Escape released quits.
    Release(KEY_ESCAPE);
    EXPECT_EQ(game::TitleFrame(g), Stage::Title);
    Press(KEY_ESCAPE);
    EXPECT_EQ(game::TitleFrame(g), Stage::Quit);
}

TEST_F(Screens, TheRightButtonHeldExchangesOncePerVisit)
{
    g.saved.scoreBoardText = u"Ann|120|";
    scores::SetSaveWriteTestHook(CountSaveWrite);
    gSaveWrites = 0;
    // Only the press is sent, so the button stays down through all five frames.
    Send(EVENT_MOUSEDOWN, MOUSE_RIGHT);
    for (int i = 0; i < 5; ++i) game::TitleFrame(g);
    // Each exchange writes the save file, and nothing else does here
    EXPECT_EQ(gSaveWrites, 1);
    EXPECT_EQ(g.title.boardUpdateAllowed, 0);
    // With no score server the board becomes empty
    EXPECT_EQ(g.saved.scoreBoardText, u"");
    // Re-entering the title allows one more exchange while the button is still down from before.
    game::EnterTitle(g);
    gSaveWrites = 0;
    for (int i = 0; i < 5; ++i) game::TitleFrame(g);
    EXPECT_EQ(gSaveWrites, 1);
    Send(EVENT_MOUSEUP, MOUSE_RIGHT);
}

TEST_F(Screens, ABetterRunTotalBecomesTheBestScoreAndIsSaved)
{
    g.saved.bestScore = 40;
    g.runTotal = 30;
    game::TitleFrame(g);
    EXPECT_EQ(g.saved.bestScore, 40);
    // 30 did not beat 40 and changed nothing; 70 does, and the run total is then cleared and the
    // new best written to the file.
    g.runTotal = 70;
    game::TitleFrame(g);
    EXPECT_EQ(g.saved.bestScore, 70);
    EXPECT_EQ(g.runTotal, 0);
    EXPECT_EQ(SavedOnDisk().bestScore, 70);
}

//---- What the title shows

TEST_F(Screens, TheBoardRowsPadNamesWithDotsAndScoresWithZeros)
{
    // For "Ann|120|Bob|95|", row 2 reads the third and fourth fields: "Bob" gets seven dots and
    // "95" six zeros; "-+-" fills rows past the fields, and "Abcdefghijkl" and "123456789" keep
    // only their last ten and eight characters.
    const struct {
        const char16_t* board;
        int row;
        const char16_t* name;
        const char16_t* score;
    } cases[] = {
        {u"", 1, u"..........", u"00000000"},
        {u"", 2, u".......-+-", u"00000-+-"},
        {u"", 10, u".......-+-", u"00000-+-"},
        {u"Ann|120|Bob|95|", 1, u".......Ann", u"00000120"},
        {u"Ann|120|Bob|95|", 2, u".......Bob", u"00000095"},
        // The closing "|" leaves one empty field before the end
        {u"Ann|120|Bob|95|", 3, u"..........", u"00000-+-"},
        {u"Ann|120|Bob|95|", 4, u".......-+-", u"00000-+-"},
        {u"Abcdefghijkl|123456789|", 1, u"cdefghijkl", u"23456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        EXPECT_EQ(game::BoardRowName(c.board, c.row), c.name);
        EXPECT_EQ(game::BoardRowScore(c.board, c.row), c.score);
    }
}

TEST_F(Screens, TheTitleTextsStandInTheirFontsAndPlaces)
{
    g.saved.playerName = u"Zed";
    g.saved.bestScore = 1234;
    std::vector<game::ScreenText> texts = game::TitleTexts(g);
    // 31 texts in all; indices 9 to 28 hold ten board rows, a name and a score each.
    ASSERT_EQ(texts.size(), 31u);
    const game::Resources& r = g.res;
    // Board rows step 20 down from y 360, so index 28, the score of row 10, sits at 360 + 9 × 20 =
    // 540.
    const struct {
        int index;
        std::shared_ptr<TImageFont> font;
        const char16_t* text;
        int x, y, centred;
    } cases[] = {
        {0, r.bigFont, u"Varnick", 350, 100, 1},
        {2, r.bigFont, u"Shoot to start", 400, 200, 1},
        {4, r.smallFont, u"S or Down to Duck", 400, 260, 1},
        {5, r.smallFont, u"Type to change name", 200, 380, 1},
        {7, r.digitFont, u".......Zed", 200, 400, 1},
        {8, r.digitFont, u"00001234", 200, 480, 1},
        {9, r.digitFont, u"..........", 450, 360, 0},
        {10, r.digitFont, u"00000000", 650, 360, 0},
        {28, r.digitFont, u"00000-+-", 650, 540, 0},
        {30, r.smallFont, u"Right Click to Update", 650, 340, 1},
    };
    for (const auto& c : cases) {
        const game::ScreenText& t = texts[std::size_t(c.index)];
        SCOPED_TRACE(testing::Message() << "text " << c.index);
        EXPECT_EQ(t.font, c.font);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.x, c.x);
        EXPECT_EQ(t.y, c.y);
        EXPECT_EQ(t.centred, c.centred);
    }
}

//---- The option keys

TEST_F(Screens, TheLabelsSayWhatEachKeyWouldDo)
{
    // Each key's label states the change it would make; the third row's depth 16, music 2 and
    // renderer 5 give no label at all.
    const struct {
        int depth, music, renderer;
        const char16_t* f1;
        const char16_t* f2;
        const char16_t* f3;
    } cases[] = {
        {0, 1, 0, u"(F1) Switch to Fullscreen", u"(F2) Switch Music Off", u"(F3) Switch to DirectX"},
        {32, 0, 1, u"(F1) Switch to Windowed", u"(F2) Switch Music On", u"(F3) Switch to OpenGL"},
        {16, 2, 5, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " " << c.music << " " << c.renderer);
        g.saved.screenDepth = c.depth, g.saved.musicOn = c.music, g.saved.rendererChoice = c.renderer;
        std::size_t lines = game::OptionLabels(g).size();
        // The label count equals the number of labels expected, so no key has an extra label.
        EXPECT_EQ(lines, std::size_t(!!c.f1 + !!c.f2 + !!c.f3));
        if (c.f1) { EXPECT_TRUE(HasLabel(g, c.f1, 0)); }
        if (c.f2) { EXPECT_TRUE(HasLabel(g, c.f2, 10)); }
        if (c.f3) { EXPECT_TRUE(HasLabel(g, c.f3, 20)); }
    }
}

TEST_F(Screens, F2TwiceStopsTheTuneAndStartsItAgainFromItsBeginning)
{
    ASSERT_EQ(g.saved.musicOn, 1);
    Tap(KEY_F2);
    // Read after the tap, which only queues events, so it counts starts from before the frame acts
    // on it.
    int starts = g.tuneStarts;
    EXPECT_EQ(game::TitleFrame(g), Stage::Title);
    EXPECT_EQ(g.saved.musicOn, 0);
    EXPECT_FALSE(game::TunePlaying(g));
    // Switching off stops the tune without starting anything.
    EXPECT_EQ(g.tuneStarts, starts);
    EXPECT_TRUE(HasLabel(g, u"(F2) Switch Music On", 10));
    Tap(KEY_F2);
    EXPECT_EQ(game::TitleFrame(g), Stage::Title);
    EXPECT_EQ(g.saved.musicOn, 1);
    // Switching back on starts the tune exactly once more.
    EXPECT_EQ(g.tuneStarts, starts + 1);
    EXPECT_TRUE(HasLabel(g, u"(F2) Switch Music Off", 10));
}

TEST_F(Screens, F2ThenEscapeQuitsWithTheOldMusicSettingSaved)
{
    // Clears the latch first so that the later Escape press can quit.
    ClearEscapeLatch();
    Tap(KEY_F2);
    ASSERT_EQ(game::TitleFrame(g), Stage::Title);
    ASSERT_EQ(g.saved.musicOn, 0);
    Press(KEY_ESCAPE);
    EXPECT_EQ(game::TitleFrame(g), Stage::Quit);
    Release(KEY_ESCAPE);
    // The game's copy now says 0, but the file still holds 1.
    EXPECT_EQ(SavedOnDisk().musicOn, 1);
}

TEST_F(Screens, F3GoesToTheSecondRendererAndBackThroughARebuild)
{
    g.saved.playerName = u"Keep";
    g.saved.bestScore = 321;
    g.saved.scoreBoardText = u"Ann|120|";
    std::shared_ptr<TImage> sheet = g.res.gfxSheet;
    // A rebuild of the graphics is seen as a change in this number.
    int generation = GraphicsGeneration();
    Tap(KEY_F3);
    // F3 leaves the title for display set-up, with the choice already changed.
    ASSERT_EQ(game::TitleFrame(g), Stage::SetUpDisplay);
    EXPECT_EQ(g.saved.rendererChoice, 1);
    ASSERT_EQ(StepUntil(Stage::SetUpDisplay, Stage::Title), Stage::Title);
    EXPECT_NE(GraphicsGeneration(), generation);
    EXPECT_TRUE(HasLabel(g, u"(F3) Switch to OpenGL", 20));
    EXPECT_EQ(SavedOnDisk().rendererChoice, 1);

    Tap(KEY_F3);
    ASSERT_EQ(game::TitleFrame(g), Stage::SetUpDisplay);
    ASSERT_EQ(StepUntil(Stage::SetUpDisplay, Stage::Title), Stage::Title);
    EXPECT_EQ(g.saved.rendererChoice, 0);
    // Back on renderer 0, the GL canvas driver is in use again.
    EXPECT_EQ(GetGraphicsDriver(), GLCanvasDriver());
    EXPECT_TRUE(HasLabel(g, u"(F3) Switch to DirectX", 20));
    // Nothing but the display changed, and the art was not loaded again
    EXPECT_EQ(g.saved.playerName, u"Keep");
    EXPECT_EQ(g.saved.bestScore, 321);
    EXPECT_EQ(g.saved.playerId, 777);
    EXPECT_EQ(g.saved.scoreBoardText, u"Ann|120|");
    EXPECT_EQ(g.res.gfxSheet, sheet);
}

TEST_F(Screens, F1HeldAcrossFramesSwitchesOnce)
{
    // Opening full screen times the retrace, which needs the real clock
    ResetDisplayClock();
    Press(KEY_F1);
    ASSERT_EQ(game::TitleFrame(g), Stage::SetUpDisplay);
    EXPECT_EQ(g.saved.screenDepth, 32);
    ASSERT_EQ(StepUntil(Stage::SetUpDisplay, Stage::Title), Stage::Title);
    EXPECT_EQ(GraphicsDepth(), 32);
    // Repeats while F1 stays down leave the title in place, with no second switch.
    for (int i = 0; i < 5; ++i) {
        Send(EVENT_KEYREPEAT, KEY_F1);
        ASSERT_EQ(game::TitleFrame(g), Stage::Title) << "frame " << i;
    }
    EXPECT_TRUE(HasLabel(g, u"(F1) Switch to Windowed", 0));
    EXPECT_EQ(SavedOnDisk().screenDepth, 32);
    Release(KEY_F1);
    game::TitleFrame(g);
    // F1 only switches again after a frame has seen the key released.
    Press(KEY_F1);
    ASSERT_EQ(game::TitleFrame(g), Stage::SetUpDisplay);
    Release(KEY_F1);
    ASSERT_EQ(StepUntil(Stage::SetUpDisplay, Stage::Title), Stage::Title);
    EXPECT_EQ(g.saved.screenDepth, 0);
    EXPECT_EQ(GraphicsDepth(), 0);
    // The fonts loaded for the first display still draw on this one
    Cls();
    SetImageFont(g.res.bigFont);
    game::DrawTextAt(400, 300, u"Varnick", 1, 1);
    // A 200 × 80 area around the centred text at (400, 300); more than 200 near-white pixels there
    // show the font still draws after both rebuilds.
    std::shared_ptr<TPixmap> middle = GrabPixmap(300, 260, 200, 80);
    int white = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x) white += middle->Red(x, y) > 200 && middle->Blue(x, y) > 200;
    EXPECT_GT(white, 200);
    // Puts back the fake clock that SetUpTestSuite installed, so later tests pace frames by it
    // again.
    testsupport::FakeClock::Install();
}

//---- The tally

struct TallyRun {
    // A frame count of 0 in the three line fields means the line has not yet shown.
    int frames = 0;
    int shotFrom = 0, missedFrom = 0, passedFrom = 0;   // first frame each line shows
    // Starts high so that the first frame's total becomes the minimum.
    int lowestTotal = 1 << 30;
};

class Tally : public Screens {
protected:
    // Runs the tally until it leaves its stage or 2000 frames pass; holdLeftFrom is the 1-based
    // frame before which the left button goes down and stays down, and the default never reaches
    // it.
    TallyRun CountUp(int shot, int missed, int passed, int holdLeftFrom = 1 << 30)
    {
        g.run.birdsShot = shot, g.run.birdsMissed = missed, g.run.objectsPassed = passed;
        EXPECT_EQ(game::ScoreTally(g), Stage::Tally);
        TallyRun run;
        Stage stage = Stage::Tally;
        while (stage == Stage::Tally && run.frames < 2000) {
            if (run.frames + 1 == holdLeftFrom) Send(EVENT_MOUSEDOWN, MOUSE_LEFT);
            stage = game::TallyFrame(g);
            ++run.frames;
            // A line counts as shown once its value is no longer -1.
            if (!run.shotFrom && g.tally.shotShown > -1) run.shotFrom = run.frames;
            if (!run.missedFrom && g.tally.missedShown > -1) run.missedFrom = run.frames;
            if (!run.passedFrom && g.tally.passedShown > -1) run.passedFrom = run.frames;
            run.lowestTotal = std::min(run.lowestTotal, g.runTotal);
        }
        EXPECT_EQ(stage, Stage::EnterTitle);
        return run;
    }
    // True only for a big-font text centred at x 400 with this text and y.
    bool Shows(std::u16string_view text, int y)
    {
        for (const game::ScreenText& t : game::TallyTexts(g))
            if (t.text == text && t.y == y && t.x == 400 && t.font == g.res.bigFont && t.centred) return true;
        return false;
    }
};

TEST_F(Tally, NothingScoredStillShowsThreeLinesOfZero)
{
    TallyRun run = CountUp(0, 0, 0);
    // A line 61 frames after the start and after each finished line, then
    // 180 frames of rest
    EXPECT_EQ(run.shotFrom, 61);
    EXPECT_EQ(run.missedFrom, 122);
    EXPECT_EQ(run.passedFrom, 183);
    EXPECT_EQ(run.frames, 363);
    EXPECT_TRUE(Shows(u"Score", 30));
    EXPECT_TRUE(Shows(u"Birds Shot", 100));
    EXPECT_TRUE(Shows(u"0 x 10 = 0", 150));
    EXPECT_TRUE(Shows(u"- Birds Missed", 250));
    EXPECT_TRUE(Shows(u"0 x 5 = 0", 300));
    EXPECT_TRUE(Shows(u"+ Objects passed", 400));
    EXPECT_TRUE(Shows(u"0 x 10 = 0", 450));
    EXPECT_TRUE(Shows(u"Total", 520));
    EXPECT_TRUE(Shows(u"00000000", 570));
    EXPECT_EQ(g.runTotal, 0);
}

TEST_F(Tally, CountsOneStepAFrameAndTheTotalNeverGoesBelowZero)
{
    TallyRun run = CountUp(1, 10, 2);
    // 1 step of birds shot, 10 of missed, 2 of passed, each a frame apart
    EXPECT_EQ(run.shotFrom, 61);
    // Birds shot appears at 61 and its one step ends at 62; missed appears 61 later at 123 and its
    // ten steps end at 133; passed appears at 194, ends at 196, and 180 frames of rest give 376.
    EXPECT_EQ(run.missedFrom, 62 + 61);
    EXPECT_EQ(run.passedFrom, 123 + 10 + 61);
    EXPECT_EQ(run.frames, 194 + 2 + 180);
    // 10 − 50 + 20 is −20, yet no frame shows a total below 0.
    EXPECT_EQ(run.lowestTotal, 0);
    EXPECT_EQ(g.runTotal, 0);   // 10 + 20 - 50
    EXPECT_TRUE(Shows(u"1 x 10 = 10", 150));
    EXPECT_TRUE(Shows(u"10 x 5 = 50", 300));
    EXPECT_TRUE(Shows(u"2 x 10 = 20", 450));
    EXPECT_TRUE(Shows(u"00000000", 570));

    run = CountUp(3, 1, 4);
    // 3 × 10 − 1 × 5 + 4 × 10 = 65.
    EXPECT_EQ(g.runTotal, 65);
    EXPECT_TRUE(Shows(u"00000065", 570));
}

TEST_F(Tally, TheLeftButtonEndsItEarlyButNotBefore121FramesAfterTheLastLine)
{
    // The button goes down before the first frame and stays down, yet all three lines still show;
    // the tally then ends 121 frames after the last, at 304 instead of 363.
    TallyRun run = CountUp(0, 0, 0, 1);
    EXPECT_EQ(run.passedFrom, 183);
    EXPECT_EQ(run.frames, 183 + 121);
    // The press that ended the tally starts no run from the title
    ASSERT_EQ(game::EnterTitle(g), Stage::Title);
    Send(EVENT_MOUSEUP, MOUSE_LEFT);
    EXPECT_EQ(game::TitleFrame(g), Stage::Title);
}

//---- The helpers

struct InkBox {
    // Starts inverted, at the screen size and −1, so the first inked pixel sets all four edges;
    // maxX of −1 means nothing was drawn.
    int minX = 800, maxX = -1, minY = 600, maxY = -1;
};

// Clears the screen and draw state, draws the text with one flag for both centrings, then bounds
// every pixel whose red exceeds 128 across the whole 800 × 600 screen.
InkBox DrawnInk(int x, int y, std::u16string_view text, int centre)
{
    Cls();
    game::ResetDrawState();
    game::DrawTextAt(x, y, text, centre, centre);
    std::shared_ptr<TPixmap> p = GrabPixmap(0, 0, 800, 600);
    InkBox box;
    for (int py = 0; py < 600; ++py)
        for (int px = 0; px < 800; ++px)
            if (p->Red(px, py) > 128) {
                box.minX = std::min(box.minX, px), box.maxX = std::max(box.maxX, px);
                box.minY = std::min(box.minY, py), box.maxY = std::max(box.maxY, py);
            }
    return box;
}

TEST_F(Screens, DrawTextAtCentresOrPutsTheTopLeftCorner)
{
    SetImageFont(g.res.bigFont);
    int w = TextWidth(u"Total"), h = TextHeight();
    InkBox corner = DrawnInk(400, 300, u"Total", 0);
    InkBox centred = DrawnInk(400, 300, u"Total", 1);
    // The top-left corner at the point: the ink starts just right of and below it
    EXPECT_GE(corner.minX, 399);
    EXPECT_LE(corner.minX, 410);
    EXPECT_GE(corner.minY, 299);
    EXPECT_LE(corner.maxY, 300 + h + 1);
    // Centred: the same ink moved back by half the width and half the height
    EXPECT_EQ(centred.minX, corner.minX - w / 2);
    EXPECT_EQ(centred.maxX, corner.maxX - w / 2);
    EXPECT_EQ(centred.minY, corner.minY - h / 2);
    EXPECT_EQ(centred.maxY, corner.maxY - h / 2);
    // Clears the font so that later tests do not draw with it.
    SetImageFont(nullptr);
}

TEST_F(Screens, MouseInBoxIncludesEveryEdge)
{
    const struct {
        int x, y;
        bool inside;
    } cases[] = {{100, 200, true}, {148, 248, true}, {124, 224, true}, {99, 220, false},
                 {149, 220, false}, {120, 199, false}, {120, 249, false}};
    for (const auto& c : cases) {
        MoveMouse(c.x, c.y);
        EXPECT_EQ(game::MouseInBox(100, 200, 48, 48), c.inside) << c.x << ", " << c.y;
    }
}

TEST_F(Screens, DirectionHeldReadsTheLetterOrTheArrow)
{
    const struct {
        int direction, key;
    } cases[] = {{0, KEY_W}, {0, KEY_UP}, {3, KEY_A}, {3, KEY_LEFT}, {5, KEY_D}, {5, KEY_RIGHT}, {8, KEY_S}, {8, KEY_DOWN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " key " << c.key);
        // The key is released each time, so every case starts with no direction held.
        EXPECT_FALSE(game::DirectionHeld(c.direction));
        Press(c.key);
        // Only the pressed key's direction reads as held; 1 and −1 never do.
        for (int d : {0, 3, 5, 8, 1, -1}) EXPECT_EQ(game::DirectionHeld(d), d == c.direction) << d;
        Release(c.key);
        EXPECT_FALSE(game::DirectionHeld(c.direction));
    }
}

} // namespace

// The right button's exchange goes to the game's fixed score port: in a
// network of its own no server on this machine answers it
testing::Environment* const kNetwork = testing::AddGlobalTestEnvironment(testsupport::PrivateNetworkEnvironment());

int main(int argc, char** argv) { return testsupport::RunTestsInGameFolder(argc, argv); }

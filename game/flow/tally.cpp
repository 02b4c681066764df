// The score tally after a run: the three counts go up one step a frame, a
// line at a time, into a total that is never below 0.
#include <algorithm>

#include "engine/display/display.h"
#include "engine/draw/canvas.h"
#include "engine/input/input.h"
#include "engine/runtime/text.h"
#include "game/flow/game.h"
#include "game/flow/screens.h"
#include "game/flow/sounds.h"

namespace game {

using namespace engine;

namespace {

// A line waits 61 frames after the previous one finished
constexpr int kLineGap = -60;
// The screen ends 180 frames after the last line...
constexpr int kTallyEnd = 120;
// ...or once the left button is held 121 frames after it
constexpr int kEarlyEndAfter = 60;

// Counts shown up by one when the wait is over; a finished line clicks
void CountStep(Game& g, int& shown, int count)
{
    if (count <= shown || g.tally.wait <= 0) return;
    shown += 1;
    g.tally.wait = 0;
    if (shown == count) {
        g.tally.wait = kLineGap;
        PlaySlot(g, 1);
    }
}

// Birds shot first, then birds missed, then objects passed: each starts
// once the one before has finished
void CountSteps(Game& g)
{
    bool shotDone = g.tally.shotShown == g.run.birdsShot;
    bool missedDone = g.tally.missedShown == g.run.birdsMissed;
    if (shotDone && missedDone && g.tally.passedShown <= g.run.objectsPassed) CountStep(g, g.tally.passedShown, g.run.objectsPassed);
    if (shotDone && g.tally.missedShown <= g.run.birdsMissed) CountStep(g, g.tally.missedShown, g.run.birdsMissed);
    if (g.tally.shotShown <= g.run.birdsShot) CountStep(g, g.tally.shotShown, g.run.birdsShot);
}

std::u16string CountLine(int shown, std::u16string_view times, int points)
{
    return IntToText(shown) + std::u16string(times) + IntToText(shown * points);
}

} // namespace

// The counts not shown yet count as 0
int ShownTotal(const Game& g)
{
    const TallyScreen& t = g.tally;
    return play::RunTotal(std::max(t.shotShown, 0), std::max(t.missedShown, 0), std::max(t.passedShown, 0));
}

std::vector<ScreenText> TallyTexts(const Game& g)
{
    const auto& font = g.res.bigFont;
    std::vector<ScreenText> texts;
    if (g.tally.passedShown > -1) {
        texts.push_back({font, u"+ Objects passed", 400, 400, 1});
        texts.push_back({font, CountLine(g.tally.passedShown, u" x 10 = ", 10), 400, 450, 1});
    }
    if (g.tally.missedShown > -1) {
        texts.push_back({font, u"- Birds Missed", 400, 250, 1});
        texts.push_back({font, CountLine(g.tally.missedShown, u" x 5 = ", 5), 400, 300, 1});
    }
    texts.push_back({font, u"Score", 400, 30, 1});
    if (g.tally.shotShown > -1) {
        texts.push_back({font, u"Birds Shot", 400, 100, 1});
        texts.push_back({font, CountLine(g.tally.shotShown, u" x 10 = ", 10), 400, 150, 1});
    }
    texts.push_back({font, u"Total", 400, 520, 1});
    texts.push_back({font, PadLeft(u"00000000", IntToText(ShownTotal(g))), 400, 570, 1});
    return texts;
}

Stage ScoreTally(Game& g)
{
    g.tally.shotShown = g.tally.missedShown = g.tally.passedShown = -1;
    g.tally.wait = kLineGap;
    return Stage::Tally;
}

Stage TallyFrame(Game& g)
{
    Cls();
    ResetDrawState();
    g.tally.wait += 1;
    CountSteps(g);
    g.runTotal = ShownTotal(g);
    DrawScreenTexts(TallyTexts(g));
    Flip(-1);
    if (MouseIsDown(MOUSE_LEFT) && g.tally.wait > kEarlyEndAfter) g.tally.wait = 500;
    return g.tally.wait < kTallyEnd ? Stage::Tally : Stage::EnterTitle;
}

} // namespace game

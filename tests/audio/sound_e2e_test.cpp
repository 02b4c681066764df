// The real binary under Xvfb with OpenAL's wave writer as its sound device.
#include <cstdio>

#include "tests/audio/recorded_game.h"
#include "tests/support/x11_screen.h"

using namespace testsupport;
using audiotest::LoudBlocks;
using audiotest::RecordedGame;

namespace {

constexpr int kHertz = audiotest::kRecordedHertz;

TEST_F(RecordedGame, TheTitleSendsItsTuneToTheSpeakers)
{
    Start(true);
    // The title's first frame has been drawn: a second later, the tune goes
    // on without a break
    std::size_t atTitle = RecordedFrames();
    ASSERT_TRUE(WaitForRecordedFrames(atTitle + kHertz + kHertz / 4));
    std::vector<std::int16_t> heard = Recorded();
    Quit();
    std::size_t frames = heard.size() / 2;
    EXPECT_GE(LoudBlocks(heard, frames - kHertz, frames), 95);
}

// The run screen: no title words, no labels, only the crosshair, which the
// mouse holds at 400, 150 (birds fly lower)
bool RunShown(const Picture& p)
{
    return p.WhiteIn(250, 70, 450, 130) == 0 && p.WhiteIn(0, 0, 200, 30) == 0 && p.WhiteIn(380, 130, 420, 170) > 0;
}
// The tally has no backdrop: the picture's right edge turns black
bool TallyShown(const Picture& p)
{
    for (int y : {150, 300, 450}) {
        Rgb c = p.At(780, y);
        if (c.r > 8 || c.g > 8 || c.b > 8) return false;
    }
    return true;
}

TEST_F(RecordedGame, AClickOnTheSilentTitleAddsTheClickEffect)
{
    Start(false);
    ASSERT_TRUE(WaitForRecordedFrames(RecordedFrames() + kHertz / 2));
    std::size_t beforeClick = RecordedFrames();
    RunCommand("xdotool click 1");
    // The click leaves the title for a run, with the click's sound; half a
    // second after the run shows, long before the first object comes
    ASSERT_TRUE(WaitForPicture(game_, "the run after the click", RunShown));
    ASSERT_TRUE(WaitForRecordedFrames(RecordedFrames() + kHertz / 2));
    std::vector<std::int16_t> heard = Recorded();
    ASSERT_TRUE(HoldKeyUntil("Escape", "the tally after Escape", [&] {
        Picture p;
        return GrabPicture(game_, p) && TallyShown(p);
    }));
    EXPECT_EQ(LoudBlocks(heard, 0, beforeClick), 0) << "music off: nothing before the click";
    int loud = LoudBlocks(heard, beforeClick, heard.size() / 2);
    // The click is a few hundredths of a second, not a tune
    EXPECT_GE(loud, 1);
    EXPECT_LE(loud, 10);
}

// How wide the tally's objects-passed count ("N x 10 = M", centred on
// 400, 450) is drawn: more objects, more digits. The count only goes up, and
// stays two seconds once done before the title comes back, so the widest it
// was seen until then is its final width.
int PassedLineWidthUntilTitle(GameWindow& game)
{
    int widest = -1;
    Picture shot;
    WaitUntil("the title after the tally", [&] {
        if (!GrabPicture(game, shot)) return false;
        if (TitleShown(shot)) return true;
        if (!TallyShown(shot)) return false;
        int left = 800, right = -1;
        for (int y = 428; y < 472; ++y)
            for (int x = 0; x < 800; ++x) {
                Rgb p = shot.At(x, y);
                if (p.r > 200 && p.g > 200 && p.b > 200) left = std::min(left, x), right = std::max(right, x);
            }
        widest = std::max(widest, right - left);
        return false;
    });
    return widest;
}

// The desert behind the ground line: warm, red over green over blue. What
// is not is an object (a cactus, a rock, a wheel or the crates of a pair)
bool Sand(Rgb p) { return p.r >= 120 && p.r - p.b >= 60 && p.g - p.b >= 35 && p.r - p.g >= 18; }

constexpr int kPlayerX = 100;   // where every run starts the player

struct Ahead {
    int left = -1;   // the nearest object's left ink edge in front of the player, -1 for none
    bool pair = false;
};

// Columns of the ground lane that hold a few pixels of something not sand
bool ObjectIn(const Picture& p, int x, int y0, int y1)
{
    int odd = 0;
    for (int y = y0; y < y1; y += 2) odd += !Sand(p.At(x, y));
    return odd >= 3;
}

Ahead LookAhead(const Picture& p)
{
    Ahead a;
    for (int x = kPlayerX + 40; x < 800 && a.left < 0; ++x)
        if (ObjectIn(p, x, 530, 570)) a.left = x;
    // A pair's upper crate hangs over its lower one
    for (int x = a.left; a.left >= 0 && x < a.left + 36 && x < 800 && !a.pair; ++x) a.pair = ObjectIn(p, x, 476, 510);
    return a;
}

// Plays a run as a person would, from what the screen shows: a single object
// is jumped when it is about 95 pixels ahead, a pair is ducked under from
// about 110; each handled object is counted. Ends the run with Escape once
// `objects` were met, unless an object ended it first (the tally or, when a
// long jump or duck hid the tally, the title shows).
void PlayRun(GameWindow& game, int objects)
{
    int met = 0;
    bool ended = false;
    Picture shot;
    // A slow machine shows an object every few seconds of wall time
    WaitUntil("the run's objects met, or the run ended", [&] {
        if (!GrabPicture(game, shot)) return false;
        if (TallyShown(shot) || TitleShown(shot)) return ended = true;
        Ahead a = LookAhead(shot);
        if (a.left < 0) return false;
        const int centre = a.left + 18 - kPlayerX;
        if (a.pair && centre <= 110) {
            // The duck lasts 40 frames, long enough for the pair to pass
            std::printf("a pair %d px ahead: duck\n", centre);
            KeyDown("Down");
            WaitForFrames(game, 42);
            KeyUp("Down");
            ++met;
        } else if (!a.pair && centre <= 95) {
            std::printf("an object %d px ahead: jump\n", centre);
            KeyDown("Up");
            WaitForFrames(game, 2);
            KeyUp("Up");
            // Airborne for 37 frames: the object passes under the player
            WaitForFrames(game, 36);
            ++met;
        }
        return met >= objects;
    }, 5 * kPatientMillis);
    std::printf("%d objects met, the run %s\n", met, ended ? "ended by itself" : "goes on");
    if (!ended) HoldKeyUntil("Escape", "the tally", [&] { return GrabPicture(game, shot) && TallyShown(shot); });
}

TEST_F(RecordedGame, ARunEndsByAHitWithItsSoundAndJumpingOrDuckingInTimePassesObjects)
{
    Start(false);
    ASSERT_TRUE(WaitForRecordedFrames(RecordedFrames() + kHertz / 4));

    // No input: the first object hits the player
    std::size_t atClick = RecordedFrames();
    RunCommand("xdotool click 1");
    ASSERT_TRUE(WaitForPicture(game_, "the run after the click", RunShown));
    ASSERT_TRUE(WaitForPicture(game_, "the tally after the first object hit the player", TallyShown));
    std::vector<std::int16_t> heard = Recorded();
    // The click is over within half a second; what sounds after it, before
    // the tally counts, is the player being hit
    EXPECT_GE(LoudBlocks(heard, atClick + kHertz / 2, heard.size() / 2), 3);
    const int nonePassed = PassedLineWidthUntilTitle(game_);   // "0 x 10 = 0"
    ASSERT_GT(nonePassed, 0);

    // Jumping the singles and ducking under the pairs as they come: the
    // tally counts objects passed, and "N x 10 = N0" is wider than "0 x 10 = 0"
    RunCommand("xdotool click 1");
    ASSERT_TRUE(WaitForPicture(game_, "the second run", RunShown));
    PlayRun(game_, 3);
    const int width = PassedLineWidthUntilTitle(game_);
    std::printf("count line %d px wide after playing, %d with none passed\n", width, nonePassed);
    EXPECT_GT(width, nonePassed) << "no object passed";
    Quit();
}

} // namespace

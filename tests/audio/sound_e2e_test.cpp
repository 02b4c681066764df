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
    // On a slow machine the first object may have ended the run by now
    ASSERT_TRUE(HoldKeyUntil("Escape", "the tally after Escape", [&] {
        Picture p;
        return GrabPicture(game_, p) && (TallyShown(p) || TitleShown(p));
    }));
    EXPECT_EQ(LoudBlocks(heard, 0, beforeClick), 0)
        << "music off: nothing before the click, which came " << double(beforeClick) / kHertz
        << " s into the recording; sound at " << audiotest::LoudTimes(heard, 0, beforeClick);
    // The click is a few hundredths of a second, not a tune; what may sound
    // later (the first object hitting the player) is another sound
    int loud = audiotest::FirstBurstBlocks(heard, beforeClick);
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
    PlayRunFromTitle(game_, 3);
    const int width = PassedLineWidthUntilTitle(game_);
    std::printf("count line %d px wide after playing, %d with none passed\n", width, nonePassed);
    EXPECT_GT(width, nonePassed) << "no object passed";
    Quit();
}

} // namespace

// Every file the game loads, missing or damaged in turn, under the real
// binary: it stops with exit code 1 and one line naming the file (shown in a
// message box too once the display is open), or, where a bad file cannot
// hurt, it plays on. Never a signal.
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/game_window.h"
#include "tests/support/process.h"
#include "tests/support/x11_screen.h"

using namespace testsupport;

namespace {

enum class Damage { Missing, Empty, CutInHalf, Garbage };

const char* DamageName(Damage d)
{
    switch (d) {
    case Damage::Missing: return "missing";
    case Damage::Empty: return "empty";
    case Damage::CutInHalf: return "cut in half";
    case Damage::Garbage: return "garbage";
    }
    return "?";
}

enum class Outcome { Stops, PlaysOn };

bool Exists(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

long SizeOf(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? long(s.st_size) : -1;
}

void DamageFile(const std::string& path, Damage damage, unsigned seed)
{
    const long size = SizeOf(path);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    switch (damage) {
    case Damage::Missing: std::remove(path.c_str()); return;
    case Damage::Empty: bytes.clear(); break;
    case Damage::CutInHalf: bytes.resize(std::size_t(size / 2)); break;
    case Damage::Garbage: {
        // Random bytes of the same length
        std::mt19937 gen(seed);
        for (char& c : bytes) c = char(gen());
        break;
    }
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int CountLines(const std::string& text)
{
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

struct Result {
    Outcome outcome = Outcome::Stops;
    int exitCode = -1;
    bool messageBox = false;
    std::string stderrText;
};

// Runs the game in folder until it ends or enters the title; a message box
// is answered with Return, as a player would
Result RunUntilStopOrTitle(const std::string& folder)
{
    Result result;
    GameWindow game;
    if (!Spawn({folder + "/varnick-bozzle"}, "/", game.process)) {
        ADD_FAILURE() << "cannot start the game";
        return result;
    }
    // Entering the title writes the save file: everything is loaded
    const std::string save = folder + "/system/m013/ironing.hat";
    WaitUntil("the game to stop or to reach the title", [&] {
        if ((result.exitCode = WaitExit(game.process, 0, false)) != -1) return true;
        std::string box = ErrorBoxWindow("Orvo's Pollux Framework");
        if (!box.empty()) {
            result.messageBox = true;
            RunCommand("xdotool windowfocus --sync " + box + " && xdotool key Return");
        }
        return Exists(save);
    });
    result.stderrText = game.process.stderrText;
    if (result.exitCode != -1 || !Exists(save)) {
        Kill(game.process);
        return result;
    }
    result.outcome = Outcome::PlaysOn;
    // The title is up, and a click starts a run (no text, only the crosshair)
    // that goes on frame after frame
    EXPECT_TRUE(WaitForTitle(game));
    FocusGame(game);
    RunCommand("xdotool mousemove --window " + game.id + " 400 330 click 1");
    EXPECT_TRUE(WaitForPicture(game, "a run", [](const Picture& p) {
        return p.WhiteIn(0, 0, 800, 220) == 0 && p.WhiteIn(380, 300, 420, 360) > 0;
    }));
    EXPECT_TRUE(WaitForFrames(game, 30));
    result.exitCode = WaitExit(game.process, 0, false);   // -1: still running
    result.stderrText = game.process.stderrText;
    Kill(game.process);
    return result;
}

struct Asset {
    const char* file;
    // What the game does when the file is bad in each way, in the order of
    // Damage; a file the game cannot do without stops it every time
    Outcome missing, empty, half, garbage;
};

TEST(Assets, EachFileMissingOrDamagedStopsTheGameWithOneLineOrIsHarmless)
{
    const Outcome S = Outcome::Stops, P = Outcome::PlaysOn;
    const Asset assets[] = {
        {"varnicka.png", S, S, S, S},
        {"gfx.png", S, S, S, S},
        {"particles.png", S, S, S, S},
        {"bar.png", S, S, S, S},
        {"clasict1.ttf", S, S, S, S},
        {"circulate brk.ttf", S, S, S, S},
        {"001.wav", S, S, S, S},
        {"002.wav", S, S, S, S},
        {"003.wav", S, S, S, S},
        {"004.wav", S, S, S, S},
        {"005.wav", S, S, S, S},
        // A tune that opens but holds no sound plays silence; half a tune loops its half
        {"Varnick Bozzle - Intro.mp3", S, P, P, P},
    };
    std::map<std::string, int> counts;
    unsigned seed = 1;
    for (const Asset& asset : assets) {
        const Outcome expected[] = {asset.missing, asset.empty, asset.half, asset.garbage};
        for (Damage damage : {Damage::Missing, Damage::Empty, Damage::CutInHalf, Damage::Garbage}) {
            const std::string what = std::string(asset.file) + ", " + DamageName(damage);
            SCOPED_TRACE(what);
            std::string folder = CopyStageFolder();
            ASSERT_FALSE(folder.empty());
            DamageFile(folder + "/system/m013/" + asset.file, damage, seed++);
            Result result = RunUntilStopOrTitle(folder);
            const bool stops = result.outcome == Outcome::Stops;
            if (stops) {
                EXPECT_EQ(result.exitCode, 1) << result.stderrText;
                EXPECT_EQ(CountLines(result.stderrText), 1) << result.stderrText;
                EXPECT_NE(result.stderrText.find(std::string("system/m013/") + asset.file), std::string::npos)
                    << result.stderrText;
            } else {
                EXPECT_EQ(result.exitCode, -1) << "ended while playing: " << result.stderrText;
            }
            EXPECT_EQ(result.outcome, expected[int(damage)]);
            std::printf("%-34s %-8s %s%s: %s", what.c_str(), stops ? "stops" : "plays on",
                        stops ? ("exit " + std::to_string(result.exitCode)).c_str() : "",
                        result.messageBox ? " (message box)" : "",
                        result.stderrText.empty() ? "\n" : result.stderrText.c_str());
            ++counts[stops ? "stops" : "plays on"];
            ++counts[result.exitCode > 128 ? "signals" : "no signal"];
            RemoveFolder(folder);
        }
    }
    std::printf("%d cases: %d stop with one line, %d play on, %d signals\n", counts["no signal"] + counts["signals"],
                counts["stops"], counts["plays on"], counts["signals"]);
}

} // namespace

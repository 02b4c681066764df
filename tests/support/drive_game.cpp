// Drives the real game from a shell script (the package test plays the
// installed game this way), each step waiting for what the game shows.
//   drive_game title               waits until the title is drawn; prints the window
//   drive_game name NAME           types NAME over the player's name on the title
//   drive_game exchange SAVE_FILE  holds the right button until the save file changes
//   drive_game quit PID            quits from the title; waits until PID is gone
// Exits 0 when the step was seen through, 1 (with the reason) when not.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/game_window.h"

using namespace testsupport;

namespace {

// The name row of the title, under its caption: the same white text (the
// backdrop scrolling behind it has no white)
bool SameNameRow(const Picture& a, const Picture& b)
{
    auto white = [](Rgb p) { return p.r >= 230 && p.g >= 230 && p.b >= 230; };
    for (int y = 388; y < 414; ++y)
        for (int x = 100; x < 300; ++x)
            if (white(a.At(x, y)) != white(b.At(x, y))) return false;
    return true;
}

bool TypeName(GameWindow& game, const std::string& name)
{
    Picture before, now, settled;
    if (!WaitForTitle(game) || !GrabPicture(game, before)) return false;
    FocusGame(game);
    // The name has at most 10 characters, and a frame takes back one however
    // many Backspaces it counted: ten, each in frames of its own, clear it
    for (int i = 0; i < 10; ++i) {
        RunCommand("xdotool key BackSpace");
        if (!WaitForFrames(game, 2)) return false;
    }
    // Typed characters queue up, and a frame takes one: once every key is
    // sent, the row changes, then holds over frames
    RunCommand("xdotool type '" + name + "'");
    return WaitUntil("the typed name on the title", [&] {
        if (!GrabPicture(game, now) || !TitleShown(now) || SameNameRow(now, before)) return false;
        if (!WaitForFrames(game, 3) || !GrabPicture(game, settled)) return false;
        return SameNameRow(now, settled);
    });
}

int Usage()
{
    std::fprintf(stderr, "usage: drive_game title | name NAME | exchange SAVE_FILE | quit PID\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string step = argv[1];
    GameWindow game;
    if (step == "title") {
        bool shown = WaitUntil("the game's window", [&] { return !(game.id = FindGameWindow()).empty(); }) &&
                     WaitForTitle(game);
        if (shown) std::printf("%s\n", game.id.c_str());
        return shown ? 0 : 1;
    }
    if (step == "name" && argc == 3) return TypeName(game, argv[2]) ? 0 : 1;
    if (step == "exchange" && argc == 3) {
        const std::string path = argv[2], before = FileBytes(path);
        if (!WaitForTitle(game)) return 1;
        FocusGame(game);
        RunCommand("xdotool mousemove --window " + game.id + " 100 300");
        return HoldButtonUntil(3, "the save file written after the exchange", [&] { return FileBytes(path) != before; })
                   ? 0
                   : 1;
    }
    if (step == "quit" && argc == 3) return QuitFromTitle(std::atoi(argv[2])) ? 0 : 1;
    return Usage();
}

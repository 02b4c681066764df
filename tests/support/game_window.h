// The real game on the X screen, driven as a player drives it. Every step
// waits for the game to show what the next one needs (its window mapped, the
// title drawn, a frame presented, a file written, the process gone) instead
// of sleeping for a time that holds only on a fast, quiet machine. Each wait
// has a generous deadline and, when it runs out, says what it waited for.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/x11_screen.h"

namespace testsupport {

// Long enough for a sanitized build on a loaded machine with a one-thread
// software rasteriser; only a fault makes a wait run out
constexpr int kPatientMillis = 60000;

// Checks holds() until it is true or timeoutMillis have passed; then adds a
// test failure naming what was awaited (when `what` is not empty) and
// returns false
bool WaitUntil(const std::string& what, const std::function<bool()>& holds, int timeoutMillis = kPatientMillis);

// The game's 800 x 600 picture as it shows on the screen, in picture
// coordinates whatever the window's place and scale (full screen letterboxes)
struct Picture {
    ScreenShot screen;   // the window's rectangle of the screen
    int left = 0, top = 0;   // of the picture within screen
    double scale = 1;
    Rgb At(int x, int y) const;
    // Pixels of the box [x0, x1) x [y0, y1) that are text white
    int WhiteIn(int x0, int y0, int x1, int y1) const;
};

struct GameWindow {
    Child process;
    std::string id;   // the X window, as xdotool prints it
};

// The window titled as the game's; empty while there is none
std::string FindGameWindow();
// Reads the game's window off the screen; false when it is not there
bool GrabPicture(GameWindow& game, Picture& picture);

// The title screen's words: "Varnick" and the option labels in the corner
bool TitleShown(const Picture& picture);
// The run screen: no title words, no labels, only the crosshair, which the
// mouse is to hold at 400, 150 (birds fly lower)
bool RunShown(const Picture& picture);
// The tally has no backdrop: the picture's right edge turns black
bool TallyShown(const Picture& picture);

// Plays a run as a person would, from what the screen shows: each object
// is jumped or ducked under as soon as it is inside the distances that clear
// it. Ends the run with Escape once `objects` were met, unless an object
// ended it first; returns when the tally (or, if a long jump or duck hid it,
// the title) shows.
struct RunPlayed {
    int met = 0;              // objects jumped or ducked under
    bool ended = false;       // by a hit, not by Escape
    bool unwinnable = false;  // it ended at, or just after, a crowded meeting (a wheel catching up with another object, a pair close behind a single) that one jump or duck may not clear
};
RunPlayed PlayRun(GameWindow& game, int objects);
// From the title: a click for a run, played as above. The game's dice now
// and then roll a wheel that catches up with another object near the
// player, or a pair close behind a single; when such a meeting ended the
// run, and only then, it plays another (six runs at most)
RunPlayed PlayRunFromTitle(GameWindow& game, int objects);

// Starts the binary and waits until its window is mapped and shows the title,
// then gives it the keyboard. False (with a test failure) when it does not.
bool StartGame(GameWindow& game, const std::string& binary, const std::vector<std::string>& env = {},
               const std::string& cwd = "/");
bool WaitForTitle(GameWindow& game, int timeoutMillis = kPatientMillis);
bool WaitForPicture(GameWindow& game, const std::string& what, const std::function<bool(const Picture&)>& holds,
                    int timeoutMillis = kPatientMillis);
void FocusGame(const GameWindow& game);

// Waits until the game has presented at least `frames` more frames of the
// title or a run, which it shows by the sun turning a degree in each
// False at once when the tally (which has no sky) shows instead
bool WaitForFrames(GameWindow& game, int frames, int timeoutMillis = kPatientMillis);

// xdotool's key and button actions (XTEST, as a person's keyboard)
void KeyDown(const std::string& key);
void KeyUp(const std::string& key);
// Holds the key until the condition holds, then lets it go
bool HoldKeyUntil(const std::string& key, const std::string& what, const std::function<bool()>& holds,
                  int timeoutMillis = kPatientMillis);
bool HoldButtonUntil(int button, const std::string& what, const std::function<bool()>& holds,
                     int timeoutMillis = kPatientMillis);

// The game reads Escape's held state once a frame, and the title quits only
// after one of its frames saw Escape up: so Escape is let go, two frames
// pass, and then it is held until the game ends. The exit code, or -1 (with
// the window's state and every thread's stack on stderr) when it does not end.
int QuitFromTitle(GameWindow& game, int timeoutMillis = kPatientMillis);
// The same for a game that is not this process's child (the package test)
bool QuitFromTitle(int pid, int timeoutMillis = kPatientMillis);

// Prints what a game that would not end was doing: its window's state, its
// threads' states and their stacks
void ReportHang(int pid, const std::string& window);
// True once the process is gone (or left only as a zombie)
bool ProcessGone(int pid);
// The file's bytes, or empty when it cannot be read
std::string FileBytes(const std::string& path);

} // namespace testsupport

// What a player sees on the X screen, and a window manager for the tests
// that must run under one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testsupport {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct ScreenShot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;   // 0xRRGGBB, rows top down
    Rgb At(int x, int y) const;
};

// The whole root window of $DISPLAY; false when it cannot be read
bool GrabScreen(ScreenShot& shot);
// The part of it from (x, y) of that size that lies on the screen
bool GrabScreenArea(ScreenShot& shot, int x, int y, int width, int height);
// Writes it as a PNG (through ImageMagick) for a person to look at
bool SaveScreenShot(const ScreenShot& shot, const std::string& path);

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;   // mapped, with its parents
};
// Where a window (an id as xdotool prints it) lies on the screen; false when
// there is no such window
bool WindowOnScreen(const std::string& windowId, WindowGeometry& geometry);

// The game's error box: a window titled `title` that is not the game's own
// 800 x 600 one (xdotool's search misses it; the window tree lists it). Its
// id, or empty when there is none.
std::string ErrorBoxWindow(const std::string& title);

// Starts openbox on $DISPLAY and waits until it manages the screen
bool StartWindowManager(Child& wm);

} // namespace testsupport

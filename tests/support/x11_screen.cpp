/*
 * Reads the X screen for end-to-end tests, opening a fresh connection to $DISPLAY in each function
 * and closing it before returning, so no X state is shared between calls. Grabs copy root-window
 * pixels into a ScreenShot as 0xRRGGBB; At reads them back and SaveScreenShot pipes them to
 * ImageMagick's convert. Windows are found by id strings, parsed with strtoul or cut from
 * xwininfo's tree text. StartWindowManager polls the root's _NET_SUPPORTING_WM_CHECK property
 * until the spawned openbox sets it.
 */
#include "tests/support/x11_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <unistd.h>

namespace testsupport {

Rgb ScreenShot::At(int x, int y) const
{
    // Coordinates off the shot give black rather than reading outside the vector.
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    // For example, 0x336699 unpacks to {0x33, 0x66, 0x99}.
    return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
}

// Negative sizes are replaced by the root window's size below.
bool GrabScreen(ScreenShot& shot) { return GrabScreenArea(shot, 0, 0, -1, -1); }

bool GrabScreenArea(ScreenShot& shot, int x, int y, int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    if (width < 0) width = attributes.width;
    if (height < 0) height = attributes.height;
    // Only what lies on the screen can be read
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The area is clipped to the screen: x = -10 with width 100 on an 800-wide root gives x0 = 0
    // and x1 = 90, a 90-wide shot. An area wholly off screen leaves image null, returns false and
    // leaves shot untouched.
    const int x1 = std::min(x + width, attributes.width), y1 = std::min(y + height, attributes.height);
    XImage* image = x1 > x0 && y1 > y0 ? XGetImage(display, root, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0),
                                                   AllPlanes, ZPixmap)
                                       : nullptr;
    bool ok = image != nullptr;
    if (ok) {
        shot.width = x1 - x0;
        shot.height = y1 - y0;
        shot.pixels.resize(std::size_t(shot.width) * std::size_t(shot.height));
        // Only this exact 32-bit 0xRRGGBB layout is copied raw; any other depth or channel order
        // goes through XGetPixel per pixel.
        const bool plain = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                           image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
        for (int row = 0; row < shot.height; ++row) {
            std::uint32_t* out = &shot.pixels[std::size_t(row) * std::size_t(shot.width)];
            if (plain) {
                // The common layout, read as it lies: a whole screen in milliseconds
                std::memcpy(out, image->data + std::size_t(row) * std::size_t(image->bytes_per_line),
                            std::size_t(shot.width) * 4);
                // The top byte of a 32-bit pixel is padding or alpha, so it is cleared to leave
                // plain 0xRRGGBB.
                for (int col = 0; col < shot.width; ++col) out[col] &= 0xFFFFFF;
            } else {
                for (int col = 0; col < shot.width; ++col) out[col] = std::uint32_t(XGetPixel(image, col, row) & 0xFFFFFF);
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return ok;
}

bool SaveScreenShot(const ScreenShot& shot, const std::string& path)
{
    // rgb:- makes convert read raw 8-bit RGB triples of the given size from stdin; the output
    // format follows the path's extension.
    std::string command = "convert -size " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
                          " -depth 8 rgb:- '" + path + "'";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return false;
    for (std::uint32_t p : shot.pixels) {
        unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
        std::fwrite(rgb, 1, 3, pipe);
    }
    // Success means convert exited with status 0.
    return pclose(pipe) == 0;
}

bool WindowOnScreen(const std::string& windowId, WindowGeometry& geometry)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // Base 0 accepts the 0x hex form as well as decimal; text that does not parse gives 0, which
    // fails below.
    Window window = Window(std::strtoul(windowId.c_str(), nullptr, 0));
    XWindowAttributes attributes;
    Window child;
    // A window that went away (the display rebuilt) is an X error, not a crash
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    bool ok = window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
              XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x, &geometry.y,
                                    &child) != 0;
    if (ok) {
        geometry.width = attributes.width;
        geometry.height = attributes.height;
        geometry.viewable = attributes.map_state == IsViewable;
    }
    // Pending errors are delivered here while the silent handler is still installed, before the
    // previous one returns.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return ok;
}

static bool ManagerRunning()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // With only_if_exists, an atom no client ever created comes back as None, meaning no manager.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success && data) {
            found = count == 1;
            XFree(data);
        }
    }
    XCloseDisplay(display);
    return found;
}

bool StartWindowManager(Child& wm)
{
    if (!Spawn({"/usr/bin/openbox"}, "/", wm)) return false;
    // 200 tries 25 ms apart wait about five seconds.
    for (int i = 0; i < 200; ++i) {
        if (ManagerRunning()) return true;
        usleep(25000);
    }
    return false;
}

std::string ErrorBoxWindow(const std::string& title)
{
    std::string tree = RunCommand("xwininfo -root -tree");
    for (std::size_t at = 0; at < tree.size();) {
        std::size_t end = tree.find('\n', at);
        std::string line = tree.substr(at, end - at);
        // A last line without a newline has end at npos, so at jumps to the end and the loop
        // stops.
        at = end == std::string::npos ? tree.size() : end + 1;
        // Lines without the title are skipped, and so is the game's own 800x600 window.
        if (line.find(title) == std::string::npos || line.find("800x600") != std::string::npos) continue;
        std::size_t id = line.find("0x");
        // The id runs from "0x" to the next space, or to the end of the line when no space
        // follows.
        if (id != std::string::npos) return line.substr(id, line.find(' ', id) - id);
    }
    return "";
}

} // namespace testsupport

/*
 * Turns a renderer setting into a drawing driver and opens the display with it. Opening tries the
 * chosen back-end first and then the table's entry 0, and joins each failure's error into one
 * message.
 */
#include "engine/display/backends.h"

#include <string>

#include "engine/display/display.h"

namespace engine {

TGraphicsDriver* BackEndDriver(int choice)
{
    if (choice >= 0 && choice < kBackEndCount) return kBackEnds[choice].driver();
    // A setting outside the table keeps the driver already set, and OpenGL is used only when no
    // driver is set at all.
    return GetGraphicsDriver() ? GetGraphicsDriver() : kBackEnds[kOpenGLBackEnd].driver();
}

std::shared_ptr<TGraphics> OpenBackEndGraphics(int choice, int width, int height, int depth, int hertz, int flags)
{
    return OpenBackEndGraphics(kBackEnds, kBackEndCount, choice, width, height, depth, hertz, flags);
}

// The setting's back-end first (a setting the table lacks: the driver in
// force), then the fallback, each cause kept for the one line
std::shared_ptr<TGraphics> OpenBackEndGraphics(const TBackEnd* table, int count, int choice, int width, int height,
                                               int depth, int hertz, int flags)
{
    const bool listed = choice >= 0 && choice < count;
    TGraphicsDriver* first = listed ? table[choice].driver() : GetGraphicsDriver();
    // When the setting is outside the table and no driver is set, entry 0 is tried first.
    if (!first) first = table[0].driver();
    TGraphicsDriver* order[2] = {first, table[0].driver()};
    std::string causes;
    // The second pass runs only when the fallback differs from the first driver, so one driver is
    // never tried twice.
    for (int i = 0; i < 2 && (i == 0 || order[1] != order[0]); ++i) {
        SetGraphicsDriver(order[i], GRAPHICS_BACKBUFFER);
        if (auto graphics = OpenGraphics(width, height, depth, hertz, flags)) return graphics;
        const char* name = "the graphics driver";
        for (int k = 0; k < count; ++k)
            if (table[k].driver() == order[i]) name = table[k].name;
        // After two failures this reads, for example, "2D renderer: <its error>; OpenGL: <its
        // error>".
        causes += (causes.empty() ? "" : "; ") + std::string(name) + ": " + GraphicsError();
    }
    SetGraphicsError(causes);
    return nullptr;
}

} // namespace engine

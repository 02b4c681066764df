// The drawing back-ends, by the game's renderer setting, and opening the
// display with the one it names. Each back-end lives in a library of its
// own under engine/draw/ and gives its shared driver through the function
// named in its entry; nothing above the engine names a back-end's type.
#pragma once
#include <memory>

#include "engine/display/graphics.h"

namespace engine {

// The shared drivers, defined by engine/draw/gl and engine/draw/sdl
TGraphicsDriver* OpenGLBackEnd();
TGraphicsDriver* RendererBackEnd();

struct TBackEnd {
    const char* name;
    TGraphicsDriver* (*driver)();
};

// Renderer setting 0 is OpenGL, 1 the platform's 2D renderer
inline constexpr TBackEnd kBackEnds[] = {{"OpenGL", OpenGLBackEnd}, {"2D renderer", RendererBackEnd}};
inline constexpr int kOpenGLBackEnd = 0;
inline constexpr int kBackEndCount = int(sizeof kBackEnds / sizeof kBackEnds[0]);

// The back-end of a renderer setting; a setting no back-end has keeps the
// driver in force (OpenGL when there is none)
TGraphicsDriver* BackEndDriver(int choice);

// Selects the setting's back-end (default flags: a back buffer) and opens
// the display with it, then with OpenGL when that one cannot open it. Null
// when none could, with every back-end's cause in GraphicsError().
std::shared_ptr<TGraphics> OpenBackEndGraphics(int choice, int width, int height, int depth, int hertz,
                                               int flags = 0);
// The same over another table, whose entry 0 is the fallback
std::shared_ptr<TGraphics> OpenBackEndGraphics(const TBackEnd* table, int count, int choice, int width, int height,
                                               int depth, int hertz, int flags = 0);

} // namespace engine

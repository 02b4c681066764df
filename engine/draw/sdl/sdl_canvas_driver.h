// The second back-end under the drawing core (engine/draw/batch.h): the
// platform's 2D renderer. It has no alpha test and no lines of its own, so
// the core hands it mask-tested textures and lines as quads; it maps the
// picture into a letterboxed view itself, and fills a clipped clear with a
// quad, since the renderer's clear ignores the clip.
#pragma once
#include "engine/draw/canvas.h"

namespace engine {

// The shared 2D driver over the platform's renderer (TSDLCanvasDriver)
TCanvasDriver* SDLCanvasDriver();

} // namespace engine

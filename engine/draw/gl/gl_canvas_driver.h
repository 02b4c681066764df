// The OpenGL 1.x back-end under the drawing core (engine/draw/batch.h):
// textures, blend modes with the alpha test of mask mode, the scissor clip,
// and runs drawn as indexed triangles (or lines and points) from one buffer
// object a flush. A state cache keeps the context from hearing the same
// setting twice. The only folder that includes GL.
#pragma once
#include "engine/draw/canvas.h"

namespace engine {

// The shared OpenGL 2D driver (TGLCanvasDriver)
TCanvasDriver* GLCanvasDriver();

} // namespace engine

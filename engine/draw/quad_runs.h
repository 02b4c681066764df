// Both canvas back-ends queue textured quads in runs, one draw call a run,
// and decide alike which run a new quad may join. Each keeps the vertices of
// run k beside heads[k].
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// Left, top, right and bottom in the picture's pixels
struct QuadBox {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct RunHead {
    std::uintptr_t texture = 0;   // the back-end's texture, as a number
    int blend = 0;
    bool alone = false;           // one quad reaching past the picture's edge
    QuadBox box;                  // around every quad of the run
    std::size_t quads = 0;
};

struct QuadRuns {
    // The first `count` wait, in drawing order; kept between frames so a
    // frame allocates nothing once it has been drawn once
    std::vector<RunHead> heads;
    std::size_t count = 0;
};

// Runs waiting at most
constexpr std::size_t kMaxQuadRuns = 64;
// The software rasteriser works through a draw in several passes over all
// its vertices; a run longer than 64 quads goes out in pieces small enough
// to stay in the processor's cache. Measured on the OpenGL back-end at
// 10000 turning sprites a frame: 64 quads a draw took about half the main
// thread's time of one draw for the whole run, and less than 1024 a draw.
constexpr std::size_t kRunQuads = 64;

// The run a quad covering `box` goes into, in a picture of width x height:
// an earlier run of its texture and blend, or a new one at the end (its
// head then counts one quad). -1 when it needs a new run and kMaxQuadRuns
// already wait: the caller draws them and asks again.
int PlaceQuad(QuadRuns& runs, std::uintptr_t texture, int blend, const QuadBox& box, float width, float height);

} // namespace engine

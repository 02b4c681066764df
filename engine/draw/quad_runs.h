// The drawing core queues shapes in runs, one draw call a run, and decides
// here which run a new shape may join. The core keeps the vertices of run k
// beside heads[k].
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
    bool alone = false;           // one shape reaching past the picture's edge
    std::size_t quads = 0;
};

struct QuadRuns {
    // The first `count` wait, in drawing order; kept between frames so a
    // frame allocates nothing once it has been drawn once
    std::vector<RunHead> heads;
    std::size_t count = 0;
    // The picture in cells of kRunCell pixels, each holding 1 + the last
    // run with a shape on it (0: none since the last draw)
    std::vector<std::uint8_t> cells;
    int columns = 0, rows = 0;
    // Runs before this one may take no more shapes: a shape with broken
    // corners (NaN) may lie anywhere after them
    std::size_t barrier = 0;
};

// Runs waiting at most
constexpr std::size_t kMaxQuadRuns = 64;
// The software rasteriser works through a draw in several passes over all
// its vertices; a run longer than 64 quads goes out in pieces small enough
// to stay in the processor's cache. Measured on the OpenGL back-end at
// 10000 turning sprites a frame: 64 quads a draw took about half the main
// thread's time of one draw for the whole run, and less than 1024 a draw.
constexpr std::size_t kRunQuads = 64;
// Side of a cell of the overlap grid, in pixels
constexpr int kRunCell = 8;

// The run a shape covering `box` goes into, in a picture of width x height:
// an earlier run of its texture and blend, or a new one at the end (its
// head then counts one quad). -1 when it needs a new run and kMaxQuadRuns
// already wait: the caller draws them, empties the runs and asks again.
int PlaceQuad(QuadRuns& runs, std::uintptr_t texture, int blend, const QuadBox& box, float width, float height);
// After the runs were drawn
void EmptyRuns(QuadRuns& runs);

} // namespace engine

#include "engine/draw/quad_runs.h"

#include <algorithm>

namespace engine {

namespace {

// How far back a quad looks for a run to join
constexpr std::size_t kRunsLookedBack = 16;

// Whether two quads may share a pixel: the boxes keep a pixel of margin, and
// a NaN box touches everything, so a quad with broken corners never moves
// past another
bool BoxesTouch(const QuadBox& a, const QuadBox& b)
{
    return !(a.maxX + 1.0f < b.minX || b.maxX + 1.0f < a.minX || a.maxY + 1.0f < b.minY || b.maxY + 1.0f < a.minY);
}

} // namespace

// A quad may join an earlier run of its texture when it shares no pixel
// with anything queued after that run: where nothing overlaps, the order of
// drawing cannot show.
//
// A quad reaching past the picture's edge is drawn alone: the software
// rasteriser takes a draw with any such quad down its clipping path, which
// moves other quads of the same draw by a rounding step (the frames test saw
// one pixel change by one level).
int PlaceQuad(QuadRuns& runs, std::uintptr_t texture, int blend, const QuadBox& box, float width, float height)
{
    const bool inside = box.minX >= 0.0f && box.minY >= 0.0f && box.maxX <= width && box.maxY <= height;
    for (std::size_t k = runs.count, looked = 0; k-- > 0 && looked < kRunsLookedBack; ++looked) {
        RunHead& run = runs.heads[k];
        if (inside && !run.alone && run.texture == texture && run.blend == blend && run.quads < kRunQuads) {
            run.box.minX = std::min(run.box.minX, box.minX), run.box.minY = std::min(run.box.minY, box.minY);
            run.box.maxX = std::max(run.box.maxX, box.maxX), run.box.maxY = std::max(run.box.maxY, box.maxY);
            run.quads += 1;
            return int(k);
        }
        if (BoxesTouch(box, run.box)) break;
    }
    if (runs.count == kMaxQuadRuns) return -1;
    if (runs.heads.size() < kMaxQuadRuns) runs.heads.resize(kMaxQuadRuns);
    runs.heads[runs.count] = RunHead{texture, blend, !inside, box, 1};
    return int(runs.count++);
}

} // namespace engine

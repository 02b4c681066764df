#include "engine/draw/quad_runs.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// How far back a shape looks for a run to join
constexpr std::size_t kRunsLookedBack = 16;

// The cells a box covers, with a pixel of margin, clamped to the grid;
// false for a box with broken corners
bool CellSpan(const QuadRuns& runs, const QuadBox& box, int span[4])
{
    if (!(box.minX <= box.maxX && box.minY <= box.maxY)) return false;
    auto cell = [](float v, int limit) {
        float c = std::floor(v / float(kRunCell));
        return int(std::clamp(c, 0.0f, float(limit - 1)));
    };
    span[0] = cell(box.minX - 1.0f, runs.columns), span[2] = cell(box.maxX + 1.0f, runs.columns);
    span[1] = cell(box.minY - 1.0f, runs.rows), span[3] = cell(box.maxY + 1.0f, runs.rows);
    return true;
}

// 1 + the last run with a shape in the span
std::size_t LastRunIn(const QuadRuns& runs, const int span[4])
{
    std::size_t last = 0;
    for (int y = span[1]; y <= span[3]; ++y)
        for (int x = span[0]; x <= span[2]; ++x) last = std::max<std::size_t>(last, runs.cells[std::size_t(y * runs.columns + x)]);
    return last;
}

void Mark(QuadRuns& runs, const int span[4], std::size_t run)
{
    for (int y = span[1]; y <= span[3]; ++y)
        for (int x = span[0]; x <= span[2]; ++x) {
            std::uint8_t& c = runs.cells[std::size_t(y * runs.columns + x)];
            c = std::uint8_t(std::max<std::size_t>(c, run + 1));
        }
}

void SizeGrid(QuadRuns& runs, float width, float height)
{
    int columns = std::max(1, int(std::ceil(width / kRunCell))), rows = std::max(1, int(std::ceil(height / kRunCell)));
    if (columns == runs.columns && rows == runs.rows) return;
    runs.columns = columns, runs.rows = rows;
    runs.cells.assign(std::size_t(columns * rows), 0);
}

} // namespace

// A shape may join an earlier run of its texture when it shares no pixel
// with anything queued after that run: where nothing overlaps, the order of
// drawing cannot show. The grid tells, cell by cell, the last run with a
// shape there.
//
// A shape reaching past the picture's edge is drawn alone: the software
// rasteriser takes a draw with any such shape down its clipping path, which
// moves other shapes of the same draw by a rounding step (the frames test
// saw one pixel change by one level).
int PlaceQuad(QuadRuns& runs, std::uintptr_t texture, int blend, const QuadBox& box, float width, float height)
{
    SizeGrid(runs, width, height);
    const bool inside = box.minX >= 0.0f && box.minY >= 0.0f && box.maxX <= width && box.maxY <= height;
    int span[4];
    const bool placed = CellSpan(runs, box, span);
    if (inside && placed) {
        const std::size_t after = LastRunIn(runs, span);
        for (std::size_t k = runs.count, looked = 0; k-- > runs.barrier && looked < kRunsLookedBack; ++looked) {
            RunHead& run = runs.heads[k];
            if (k + 1 < after) break;
            if (run.alone || run.texture != texture || run.blend != blend || run.quads >= kRunQuads) continue;
            run.quads += 1;
            Mark(runs, span, k);
            return int(k);
        }
    }
    if (runs.count == kMaxQuadRuns) return -1;
    if (runs.heads.size() < kMaxQuadRuns) runs.heads.resize(kMaxQuadRuns);
    const std::size_t k = runs.count++;
    runs.heads[k] = RunHead{texture, blend, !inside, 1};
    if (placed) Mark(runs, span, k);
    else runs.barrier = runs.count;
    return int(k);
}

void EmptyRuns(QuadRuns& runs)
{
    runs.count = 0;
    runs.barrier = 0;
    std::fill(runs.cells.begin(), runs.cells.end(), std::uint8_t(0));
}

} // namespace engine

// The screen box of a queued quad, as both canvas back-ends use it to decide
// whether a quad may join an earlier run of its texture.
#pragma once
#include <algorithm>

namespace engine {

struct QuadBox {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Whether two quads may share a pixel: the boxes keep a pixel of margin, and
// a NaN box touches everything, so a quad with broken corners never moves
// past another
inline bool BoxesTouch(const QuadBox& a, const QuadBox& b)
{
    return !(a.maxX + 1.0f < b.minX || b.maxX + 1.0f < a.minX || a.maxY + 1.0f < b.minY || b.maxY + 1.0f < a.minY);
}

inline bool BoxWithin(const QuadBox& box, float width, float height)
{
    return box.minX >= 0.0f && box.minY >= 0.0f && box.maxX <= width && box.maxY <= height;
}

inline void GrowBox(QuadBox& box, const QuadBox& by)
{
    box.minX = std::min(box.minX, by.minX), box.minY = std::min(box.minY, by.minY);
    box.maxX = std::max(box.maxX, by.maxX), box.maxY = std::max(box.maxY, by.maxY);
}

} // namespace engine

// Plain shapes made into triangles (or the back-end's own lines and
// points), in the current colour and blend, batched like images.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/draw/batch.h"

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The mask test passes a fragment whose alpha is at least 0.5: a vertex
// alpha byte of 128 or more
constexpr int kMaskPassByte = 128;

// A fan piece holds at most this many points, so a run's indices stay
// within 16 bits however large an oval is
constexpr std::size_t kFanPoints = 256;

const std::uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

} // namespace

// Back-ends without an alpha test draw a plain shape in mask mode whole
// (blending off) or not at all
void TBatchCanvasDriver::QueuePlain(int primitive, const TDrawVertex* vertices, int count,
                                    const std::uint16_t* indices, int indexCount)
{
    int blend = blend_;
    if (blend == BLEND_MASK && !TestsMask()) {
        if (alpha_ < kMaskPassByte) return;
        blend = BLEND_SOLID;
    }
    Queue(0, blend, primitive, vertices, count, indices, indexCount);
}

// A convex polygon as a fan of triangles about its first point; a long one
// in pieces that share that point
void TBatchCanvasDriver::QueuePolygon(const std::vector<TDrawVertex>& points)
{
    if (points.size() < 3) return;
    static const auto fan = [] {
        std::array<std::uint16_t, (kFanPoints - 2) * 3> f{};
        for (std::size_t i = 0; i + 2 < kFanPoints; ++i)
            f[i * 3] = 0, f[i * 3 + 1] = std::uint16_t(i + 1), f[i * 3 + 2] = std::uint16_t(i + 2);
        return f;
    }();
    TDrawVertex piece[kFanPoints];
    piece[0] = points[0];
    for (std::size_t first = 1; first + 1 < points.size(); first += kFanPoints - 2) {
        std::size_t n = std::min(kFanPoints - 1, points.size() - first);
        std::copy_n(points.begin() + std::ptrdiff_t(first), n, piece + 1);
        QueuePlain(PRIMITIVE_TRIANGLES, piece, int(n + 1), fan.data(), int(n - 1) * 3);
    }
}

// Back-ends with their own points draw one at (x + 0.5, y + 0.5); the
// others fill the pixel it falls in
void TBatchCanvasDriver::Plot(float x, float y)
{
    if (DrawsLines()) {
        const TDrawVertex point = Point(x + 0.5f, y + 0.5f);
        static const std::uint16_t kOne[1] = {0};
        QueuePlain(PRIMITIVE_POINTS, &point, 1, kOne, 1);
        return;
    }
    float px = std::floor(x + 0.5f), py = std::floor(y + 0.5f);
    const TDrawVertex quad[4] = {Point(px, py), Point(px + 1, py), Point(px + 1, py + 1), Point(px, py + 1)};
    QueuePlain(PRIMITIVE_TRIANGLES, quad, 4, kQuadIndices, 6);
}

// One line between the mapped end points, each moved by half a pixel. Where
// the back-end has no lines of its own it is a quad of the line width about
// that segment, covering the pixels a one-pixel line does along its major
// direction.
void TBatchCanvasDriver::DrawLine(float x0, float y0, float x1, float y1, float tx, float ty)
{
    if (DrawsLines()) {
        const TDrawVertex ends[2] = {Corner(x0, y0, tx + 0.5f, ty + 0.5f, 0, 0),
                                     Corner(x1, y1, tx + 0.5f, ty + 0.5f, 0, 0)};
        static const std::uint16_t kTwo[2] = {0, 1};
        QueuePlain(PRIMITIVE_LINES, ends, 2, kTwo, 2);
        return;
    }
    float ax = x0 * ix_ + y0 * iy_ + tx + 0.5f, ay = x0 * jx_ + y0 * jy_ + ty + 0.5f;
    float bx = x1 * ix_ + y1 * iy_ + tx + 0.5f, by = x1 * jx_ + y1 * jy_ + ty + 0.5f;
    float dx = bx - ax, dy = by - ay;
    float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0f) return;
    float half = std::max(lineWidth_, 1.0f) * 0.5f;
    float nx = -dy / length * half, ny = dx / length * half;
    const TDrawVertex quad[4] = {Point(ax + nx, ay + ny), Point(bx + nx, by + ny), Point(bx - nx, by - ny),
                                 Point(ax - nx, ay - ny)};
    QueuePlain(PRIMITIVE_TRIANGLES, quad, 4, kQuadIndices, 6);
}

void TBatchCanvasDriver::DrawRect(float x0, float y0, float x1, float y1, float tx, float ty)
{
    const TDrawVertex quad[4] = {Corner(x0, y0, tx, ty, 0, 0), Corner(x1, y0, tx, ty, 0, 0),
                                 Corner(x1, y1, tx, ty, 0, 0), Corner(x0, y1, tx, ty, 0, 0)};
    QueuePlain(PRIMITIVE_TRIANGLES, quad, 4, kQuadIndices, 6);
}

// n = max(|xr| + |yr|, 12) segments, rounded down to a multiple of 4
void TBatchCanvasDriver::DrawOval(float x0, float y0, float x1, float y1, float tx, float ty)
{
    float xr = (x1 - x0) * 0.5f, yr = (y1 - y0) * 0.5f;
    float cx = x0 + xr, cy = y0 + yr;
    int segments = std::max(int(std::fabs(xr) + std::fabs(yr)), 12) & ~3;
    polygon_.clear();
    for (int i = 0; i < segments; ++i) {
        double a = i * 2.0 * kPi / segments;
        polygon_.push_back(Corner(cx + xr * float(std::cos(a)), cy - yr * float(std::sin(a)), tx, ty, 0, 0));
    }
    QueuePolygon(polygon_);
}

void TBatchCanvasDriver::DrawPoly(const std::vector<float>& points, float hx, float hy, float tx, float ty)
{
    if (points.size() < 6 || points.size() % 2 != 0) return;
    polygon_.clear();
    for (std::size_t i = 0; i < points.size(); i += 2)
        polygon_.push_back(Corner(points[i] + hx, points[i + 1] + hy, tx, ty, 0, 0));
    QueuePolygon(polygon_);
}

} // namespace engine

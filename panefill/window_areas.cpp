#include "window_areas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace panefill {

namespace {

constexpr double kMargin = 2;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Half extents, along the output's axes, of the box of half size (lx, ly) in a slot's turned
// frame. The program turns output offsets d into that frame by (c·d.x + s·d.y, −s·d.x + c·d.y);
// the inverse of that matrix is the transpose divided by c² + s².
bool turnedReach(double c, double s, double lx, double ly, double& hx, double& hy) {
    const double det = c * c + s * s;
    if (!(det > 0.5) || !std::isfinite(det)) return false;
    hx = (std::fabs(c) * lx + std::fabs(s) * ly) / det;
    hy = (std::fabs(s) * lx + std::fabs(c) * ly) / det;
    return std::isfinite(hx) && std::isfinite(hy);
}

PixelRect rectAround(double cx, double cy, double hx, double hy, int w, int h) {
    const auto side = [](double lo, double limit) {
        return int(std::clamp(lo, 0.0, double(limit)));
    };
    if (!std::isfinite(cx - hx) || !std::isfinite(cx + hx) || !std::isfinite(cy - hy) ||
        !std::isfinite(cy + hy)) {
        return {0, 0, w, h};
    }
    return {side(std::floor(cx - hx - kMargin), w), side(std::floor(cy - hy - kMargin), h),
            side(std::ceil(cx + hx + kMargin), w), side(std::ceil(cy + hy + kMargin), h)};
}

bool empty(const PixelRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The box grown by 0.35 of a cell plus one pixel: nothing beyond it is claimed by the slot.
PixelRect claimRect(const SlotUniforms& u, int s, double cell, int w, int h) {
    const double ex = std::max(double(u.e[s][0]), 1.0);
    const double ey = std::max(double(u.e[s][1]), 1.0);
    const double grow = 0.35 * cell + 1;
    double hx, hy;
    if (!turnedReach(u.c[s][2], u.c[s][3], ex + grow, ey + grow, hx, hy)) return {0, 0, w, h};
    return rectAround(u.c[s][0], u.c[s][1], hx, hy, w, h);
}

// Along one axis of the turned frame: how far the outline can reach. Flat: where
// (|l| − 1)·e < 0.5; perspective: within the box enlarged by 4 pixels.
double outlineReach(double e) {
    const double boxSide = std::max(e, 1.0);
    if (!(e > 0)) return kUnbounded;
    return std::max(boxSide * (1 + 0.5 / e), boxSide + 4);
}

// The outline and the number with its backing box.
PixelRect markRect(const SlotUniforms& u, int s, int w, int h) {
    const double ex = u.e[s][0];
    const double ey = u.e[s][1];
    double hx, hy;
    if (!turnedReach(u.c[s][2], u.c[s][3], outlineReach(ex), outlineReach(ey), hx, hy)) {
        return {0, 0, w, h};
    }
    const PixelRect outline = rectAround(u.c[s][0], u.c[s][1], hx, hy, w, h);
    double size = 0.12 * std::min(ex, ey);
    size = std::isnan(size) ? 40 : std::clamp(size, 4.0, 40.0);
    const PixelRect number = rectAround(u.c[s][0], u.c[s][1], 4.5 * size, 3.5 * size, w, h);
    return unite(outline, number);
}

} // namespace

void findWindowAreas(const SlotUniforms& slots, const std::array<float, 4>& out, bool marks,
                     WindowAreas& areas) {
    const int w = std::max(int(out[0]), 0);
    const int h = std::max(int(out[1]), 0);
    std::array<PixelRect, kWindowSlots> markRects{};
    std::array<bool, kWindowSlots> drawn{};
    for (int s = 0; s < kWindowSlots; ++s) {
        drawn[s] = slots.e[s][2] >= 0.5f;
        if (drawn[s] && marks) markRects[s] = markRect(slots, s, w, h);
    }
    areas.count = 0;
    for (int s = 0; s < kWindowSlots; ++s) {
        if (!drawn[s]) continue;
        WindowArea& a = areas.areas[areas.count];
        a.rect = claimRect(slots, s, out[3], w, h);
        if (marks) a.rect = unite(a.rect, markRects[s]);
        if (empty(a.rect)) continue;
        a.markCount = 0;
        for (int t = 0; marks && t < kWindowSlots; ++t) {
            if (drawn[t] && overlap(markRects[t], a.rect)) a.markSlots[a.markCount++] = t;
        }
        ++areas.count;
    }
}

} // namespace panefill

/*
 * Integer pixel rectangles and the set operations used to plan scissors: emptiness, union,
 * intersection, overlap, and cutting a hole out of a rectangle into at most four disjoint pieces.
 */
#include "pixel_rect.h"

#include <algorithm>
#include <cmath>

namespace panefill {

bool empty(const PixelRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

PixelRect pixelsCovering(double x0, double y0, double x1, double y1, int w, int h) {
    // Unknown bounds give the whole output, so a box that cannot be worked out never leaves pixels
    // out.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
        return {0, 0, w, h};
    }
    constexpr double kMargin = 1;
    const auto side = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
    // Example: x0 = 2.3 gives floor(1.3) = 1 and x1 = 5.2 gives ceil(6.2) = 7, each then clamped
    // to 0..w.
    return {side(std::floor(x0 - kMargin), w), side(std::floor(y0 - kMargin), h),
            side(std::ceil(x1 + kMargin), w), side(std::ceil(y1 + kMargin), h)};
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

int subtract(const PixelRect& r, const PixelRect& hole, PixelRect (&pieces)[4]) {
    if (empty(r)) return 0;
    if (empty(hole) || !overlap(r, hole)) {
        pieces[0] = r;
        return 1;
    }
    // The side pieces span only the rows r and hole share, so no two pieces overlap; r (0,0,10,10)
    // minus hole (3,4,6,7) gives (0,0,10,4), (0,7,10,10), (0,4,3,7) and (6,4,10,7).
    const int midY0 = std::max(r.y0, hole.y0);
    const int midY1 = std::min(r.y1, hole.y1);
    const PixelRect candidates[4] = {
        {r.x0, r.y0, r.x1, midY0},
        {r.x0, midY1, r.x1, r.y1},
        {r.x0, midY0, std::max(r.x0, hole.x0), midY1},
        {std::min(r.x1, hole.x1), midY0, r.x1, midY1},
    };
    int count = 0;
    for (const PixelRect& c : candidates) {
        if (!empty(c)) pieces[count++] = c;
    }
    return count;
}

} // namespace panefill

/*
 * Set operations on half-open pixel rectangles. A rectangle with no width or no height counts as
 * empty. Union ignores empty rectangles, and subtraction cuts a rectangle into bands around a
 * hole.
 */
#include "pixel_rect.h"

#include <algorithm>

namespace panefill {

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

// Full-width bands below and above the hole, then left and right pieces within the hole's rows.
// For example, r {0,0,10,10} minus hole {2,3,5,7} gives {0,0,10,3}, {0,7,10,10}, {0,3,2,7} and
// {5,3,10,7}. A hole covering all of r gives 0.
int subtract(const PixelRect& r, const PixelRect& hole, PixelRect (&pieces)[4]) {
    if (empty(r)) return 0;
    if (empty(hole) || !overlap(r, hole)) {
        pieces[0] = r;
        return 1;
    }
    // Clamping the hole's rows and columns to r keeps every piece inside r.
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

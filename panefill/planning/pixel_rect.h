// Rectangles of output pixels, as the compositing pass hands them to the scissor. Pure C++, no GL.
#pragma once

#include <algorithm>

namespace panefill {

// Output pixels x0 <= x < x1, y0 <= y < y1, counted from the bottom-left corner.
struct PixelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

bool empty(const PixelRect& r);

// The pixels whose centres lie within x0..x1, y0..y1 grown by a pixel, limited to a w × h
// output; the whole output when any bound is not finite.
PixelRect pixelsCovering(double x0, double y0, double x1, double y1, int w, int h);

// The smallest rectangle holding both.
PixelRect unite(const PixelRect& a, const PixelRect& b);

// The pixels in both; empty when they do not overlap.
PixelRect intersect(const PixelRect& a, const PixelRect& b);

bool overlap(const PixelRect& a, const PixelRect& b);

// The pixels of r outside hole as at most four rectangles, written to pieces; returns how many.
// The rectangles below and above the hole take r's whole width.
int subtract(const PixelRect& r, const PixelRect& hole, PixelRect (&pieces)[4]);

// The run of whole rows of r (pixel rows when columns is set, else pixel columns) around row
// seed that holds accepts, grown from the seed in steps that double while holds accepts them
// and start again at one row when it refuses; empty when it refuses the seed row. holds judges
// every pixel of a rectangle: it may refuse one whose pixels would all pass, but must never
// accept one with a pixel that fails, since the run is taken to hold where its steps did.
template <typename Holds>
PixelRect runAround(const PixelRect& r, bool columns, int seed, Holds holds) {
    const int lo = columns ? r.y0 : r.x0, hi = columns ? r.y1 : r.x1;
    const auto part = [&](int a, int b) {
        return columns ? PixelRect{r.x0, a, r.x1, b} : PixelRect{a, r.y0, b, r.y1};
    };
    if (empty(r) || seed < lo || seed >= hi || !holds(part(seed, seed + 1))) return {};
    int first = seed, end = seed + 1;
    for (int step = 1; first > lo;) {
        const int next = std::max(lo, first - step);
        if (holds(part(next, first))) {
            first = next;
            step *= 2;
        } else if (step > 1) {
            step = 1;
        } else {
            break;
        }
    }
    for (int step = 1; end < hi;) {
        const int next = std::min(hi, end + step);
        if (holds(part(end, next))) {
            end = next;
            step *= 2;
        } else if (step > 1) {
            step = 1;
        } else {
            break;
        }
    }
    return part(first, end);
}

} // namespace panefill

// Rectangles of output pixels, as the compositing pass hands them to the scissor. Pure C++, no GL.
#pragma once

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

} // namespace panefill

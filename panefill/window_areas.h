// Where the compositing program's window path and marks can touch the output: per drawn slot, a
// rectangle of output pixels that holds every pixel its window can claim and, with outlines and
// numbers shown, every pixel its marks can reach. Pure C++, no GL.
#pragma once

#include "slot_uniforms.h"

#include <array>

namespace panefill {

// Output pixels x0 <= x < x1, y0 <= y < y1, counted from the bottom-left corner.
struct PixelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

// Bands a turned window is cut into, so that the rectangles follow its slant.
constexpr int kAreaBands = 12;

// The rectangles of one slot (its bands and, with marks, its number) and the drawn slots, in
// increasing order, whose outlines and numbers can reach into them (none when they are not
// shown).
struct WindowArea {
    std::array<PixelRect, kAreaBands + 1> rects{};
    int rectCount = 0;
    std::array<int, kWindowSlots> markSlots{};
    int markCount = 0;
};

struct WindowAreas {
    std::array<WindowArea, kWindowSlots> areas{};
    int count = 0;
};

// The areas of the drawn slots in the uniforms of an out[0] × out[1] output whose analysis
// cells are out[3] pixels wide, limited to the output. Each rectangle has a margin of one pixel
// beyond the reach worked out in double precision; a slot whose reach is not finite gets the
// whole output. Allocates nothing.
//
// A slot's reach is its box turned as the program turns it, grown by the claim's margin (0.35 of
// a cell and a pixel) and, with marks, by the outline's; the box is cut into kAreaBands bands,
// each covered by one rectangle.
void findWindowAreas(const SlotUniforms& slots, const std::array<float, 4>& out, bool marks,
                     WindowAreas& areas);

} // namespace panefill

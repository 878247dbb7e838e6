// Where the compositing program's claim is known before it runs: rectangles of output pixels in
// which every pixel's own analysis cell carries a slot's number and lies well inside that slot's
// box, so that the claim gives the slot without the program reading a label. Pure C++, no GL.
#pragma once

#include "pixel_rect.h"
#include "slot_uniforms.h"

#include <array>
#include <cstdint>

namespace panefill {

// The window numbers of the analysis cells as the compositing program reads them: width × height
// bytes, bottom row first.
struct LabelView {
    const uint8_t* bytes = nullptr;
    int width = 0;
    int height = 0;
};

// The claimed part of band, a rectangle of slot s's area on an out[0] × out[1] output whose
// cells are out[3] pixels wide: the band's whole width across (its columns when columns is set,
// else its rows) and, along the band, the longest run of cells that holds; empty when there is
// none or the labels are not usable.
//
// The part keeps a hundredth of a cell clear of the borders of the cells it counts, far beyond
// the program's float rounding, so the cell the program finds for each of its pixels is one
// counted here; each of those cells carries the slot's number and lies a pixel or more inside
// the box the claim tests. Allocates nothing.
PixelRect claimedPart(const SlotUniforms& slots, int s, const std::array<float, 4>& out,
                      const LabelView& labels, const PixelRect& band, bool columns);

// Whether the claim gives no slot to any pixel of r on an out[0] × out[1] output whose cells are
// out[3] pixels wide: every cell the claim can read for those pixels, its own and its eight
// neighbours' with the same margin at cell borders, names no drawn slot. False when the labels
// are not usable. Allocates nothing.
bool claimsNothing(const SlotUniforms& slots, const std::array<float, 4>& out,
                   const LabelView& labels, const PixelRect& r);

} // namespace panefill

// Where the compositing program's window path and marks can touch the output: per drawn slot,
// rectangles of output pixels that hold every pixel its window can claim and, with outlines and
// numbers shown, every pixel its marks can reach. Pure C++, no GL.
#pragma once

#include "claimed_interior.h"
#include "pixel_rect.h"
#include "slot_uniforms.h"

#include <array>

namespace panefill {

// Bands a turned window's box is cut into, so that the rectangles follow its slant, and the
// bands of an area: those and one either side over what lies beyond the box.
constexpr int kBoxBands = 8;
constexpr int kAreaBands = kBoxBands + 2;

// Rectangles of an area's window program before the unclaimed runs are cut out of them: each
// band's pieces either side of its claimed part, and the number's.
constexpr int kAreaRects = 4 * (kAreaBands + 1);

// The pixels of one slot: the claimed parts of its bands (claimed_interior.h), split into those
// no outline or number can reach and those marks may reach; rectangles that hold the rest of its
// bands and, with marks, of its number, less runs where the claim gives no slot and no mark
// reaches, which the base rectangles hold, and split into those that no other slot's box or
// marks reach (oneWindowRects) and the others; and the drawn slots, in increasing order, whose
// outlines and numbers can reach into the area (none when they are not shown).
struct WindowArea {
    int slot = 0;
    std::array<PixelRect, 4 * kAreaBands> claimed{};
    int claimedCount = 0;
    std::array<PixelRect, kAreaBands> markedClaimed{};
    int markedClaimedCount = 0;
    std::array<PixelRect, 2 * kAreaRects> rects{};
    int rectCount = 0;
    std::array<PixelRect, 2 * kAreaRects> oneWindowRects{};
    int oneWindowCount = 0;
    std::array<int, kWindowSlots> markSlots{};
    int markCount = 0;
};

// The areas, and the rectangles the base program is drawn over: the output less, per area, the
// largest rectangle its claimed parts cover together (the claimed programs draw every pixel
// there), or the whole output when those pieces would be too many.
struct WindowAreas {
    std::array<WindowArea, kWindowSlots> areas{};
    int count = 0;
    std::array<PixelRect, 8 * kWindowSlots> base{};
    int baseCount = 0;
};

// Whether the program claims soft edges beyond a window's box for the "Fit" and "Mapping" codes:
// where the window's picture reaches beyond its box, so not with "Contain" but across the frame.
constexpr bool claimsSoftEdges(int fit, int mapping) {
    return fit != kFitContain || mapping == kMappingAcrossFrame;
}

// The areas of the drawn slots on an out[0] × out[1] output whose analysis cells, labelled as
// labels holds them, are out[3] pixels wide, limited to the output; soft edges are claimed as
// softEdges says (claimsSoftEdges). The windows are drawn where analysed puts them or anywhere a
// corner of slot s's box has moved by up to moved[s] pixels (0 for where analysed puts it); the
// areas hold whatever the drawn windows claim and mark, and the claimed parts only what they must
// claim. Each rectangle has a margin of one pixel beyond the reach worked out in double
// precision; a slot whose reach is not finite gets the whole output. Allocates nothing.
//
// A slot's reach is its box turned as the program turns it, grown by how far it may move, the
// claim's margin (0.35 of a cell and a pixel) and the soft edge's reach beyond it and, with marks,
// by the outline's. The box grown by the claim's margin is cut into kBoxBands bands, and what the
// reach adds either side across into one band each; each band is covered by one rectangle and
// split into its claimed part and what lies either side. With marks, a claimed part keeps to the
// rows its outline cannot reach (mark_reach.h), and only what lies outside its number and every
// other slot's reach is left to the program without marks.
void findWindowAreas(const SlotUniforms& analysed, const std::array<float, kWindowSlots>& moved,
                     const std::array<float, 4>& out, bool marks, bool softEdges,
                     const LabelView& labels, WindowAreas& areas);

} // namespace panefill

// Where a slot's outline and number can touch the output, worked out as the compositing program
// draws them, so that parts of a window they cannot reach are drawn by a program without marks.
// Pure C++, no GL.
#pragma once

#include "pixel_rect.h"
#include "slot_uniforms.h"

namespace panefill {

// The number of slot s with its backing box, upright around the centre, on a w × h output.
PixelRect numberRect(const SlotUniforms& u, int s, int w, int h);

// Whether slot s's outline leaves every pixel of r untouched because every pixel's centre lies
// well inside the window's edges as the program measures them, farther in than the outline's
// 2.5 pixels, or well beyond one edge, farther out than its half pixel; "well" is a margin far
// beyond the program's float rounding. Flat windows are tested at r's corners, where the
// distance along each axis is largest and smallest; windows in perspective by bounds over r of
// the homography's terms. With moved, the same for an outline drawn wherever the window's points
// move by up to moved pixels: each margin grows by it. False whenever it cannot be shown.
bool outlineClear(const SlotUniforms& u, int s, const PixelRect& r, double moved = 0);

} // namespace panefill

// A window's box as the compositing program turns it, in output pixels. Pure C++, no GL.
#pragma once

#include "slot_uniforms.h"

namespace panefill {

struct Point {
    double x, y;
};

// The corners of the box |l| < (lx, ly) of slot s in output pixels (y up), in the order
// (-,-), (+,-), (+,+), (-,+) of the slot's own axes. The program turns output offsets d into the
// slot's frame by (c·d.x + s·d.y, −s·d.x + c·d.y); the inverse of that matrix is its transpose
// divided by c² + s². False when the turn is not a usable rotation or a size is not finite.
bool boxCorners(const SlotUniforms& u, int s, double lx, double ly, Point (&corner)[4]);

} // namespace panefill

// Per-slot uniforms of the compositing pass: the twelve tracked windows extrapolated to the frame
// being drawn and turned into the y-up pixel frame of the compositing program (slot_packing.h
// fills them). Pure C++, no GL.
#pragma once

#include "option_codes.h"

#include <array>
#include <cstddef>

namespace panefill {

// Six arrays of twelve vec4, in the layout glUniform4fv takes; one element per slot.
struct SlotUniforms {
    using Vec4Array = std::array<std::array<float, 4>, kWindowSlots>;
    Vec4Array c{};  // centre x, y (pixels, y up), cos, sin of the drawn rotation
    Vec4Array e{};  // half width, half height (pixels), 1 when drawn, 0
    Vec4Array xf{}; // scale, shift x, shift y, source cell (0-based)
    Vec4Array q0{}; // rows of the inverse homography; q0.w: perspective on
    Vec4Array q1{}; // q1.w: face-on aspect, 0 = use the box aspect
    Vec4Array q2{};

    // The packed flags as the program reads them: a slot is drawn at e.z >= 0.5, and its box can
    // claim pixels unless e.z < 0.5 (the two differ only for a value that is not a number); its
    // fill is in perspective at q0.w > 0.5.
    bool drawn(int s) const { return e[std::size_t(s)][2] >= 0.5f; }
    bool mayClaim(int s) const { return !(e[std::size_t(s)][2] < 0.5f); }
    bool inPerspective(int s) const { return q0[std::size_t(s)][3] > 0.5f; }
};
// The programs read the six arrays as one std140 uniform block, whose arrays of vec4 have no gaps.
static_assert(sizeof(SlotUniforms) == 6 * kWindowSlots * 4 * sizeof(float),
              "SlotUniforms is laid out as the program's block of windows");

} // namespace panefill

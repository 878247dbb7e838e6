// Per-slot uniforms of the compositing pass: the twelve tracked windows extrapolated to the frame
// being drawn and turned into the y-up pixel frame of the compositing program. Pure C++, no GL.
#pragma once

#include "option_codes.h"
#include "windows/window_track.h"

#include <array>
#include <cstddef>
#include <cstdint>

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

// The per-window parameters of one slot, as the host set them.
struct FrameParams {
    float scale = 1;
    float x = 0;
    float y = 0;
    float source = 0;
};

// What the packing reads from the parameters.
struct SlotPackSettings {
    bool followRotation = true;
    bool follow3D = true; // 3D Follow in effect: "Follow Rotation" and "3D Follow" both on
    int fit = kFitCover;  // a Fit code
    float allScale = 1;
    std::array<FrameParams, kWindowSlots> frames{};
};

// Extrapolations reach at most this many frames past a slot's last analysis.
constexpr double kMaxExtrapolatedFrames = 4;

// Fills every element of out for the frame numbered counter on an output outH pixels high.
// Slots are drawn when active and seen by the latest analysis; a perspective whose corners are
// degenerate falls back to the flat window. Allocates nothing.
void packSlotUniforms(const WindowSlots& slots, uint64_t counter, int outH,
                      const SlotPackSettings& settings, SlotUniforms& out);

// The inverse of the homography that takes the unit square onto the quadrilateral with the given
// corner offsets (pixels from the window centre, y up; corners 0..3 are top left, top right,
// bottom right, bottom left): (u, v) = (0, 0) goes to corner 3, (1, 0) to 2, (0, 1) to 0 and
// (1, 1) to 1. Writes the three rows, normalised so that the last element is 1, and returns true;
// returns false and leaves inverse untouched when the corners are collinear, the inverse
// vanishes or any element is not finite.
bool squareToQuadInverse(const double x[4], const double y[4], double inverse[3][3]);

} // namespace panefill

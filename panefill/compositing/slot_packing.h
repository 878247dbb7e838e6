// The twelve tracked windows packed as the compositing pass's per-slot uniforms for the frame
// being drawn. Pure C++, no GL.
#pragma once

#include "option_codes.h"
#include "slot_uniforms.h"
#include "windows/window_track.h"

#include <array>
#include <cstdint>

namespace panefill {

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

// How far the pose of packAnalysedSlotUniforms may lie from the last analysis's measurement.
struct PoseLimit {
    double centre = 0;   // pixels, along each axis
    double halfSize = 0; // pixels
    double angle = 0;    // radians
};

// As packSlotUniforms, with every window where the smoothing put it at its last analysis, held to
// within limit of what that analysis measured, and not extrapolated: the pose the motion pass
// moves by what it measures between that analysis and the frame being drawn. A still window whose
// smoothing has settled gets the same numbers from both. Allocates nothing.
void packAnalysedSlotUniforms(const WindowSlots& slots, int outH, const SlotPackSettings& settings,
                              const PoseLimit& limit, SlotUniforms& out);

// The inverse of the homography that takes the unit square onto the quadrilateral with the given
// corner offsets (pixels from the window centre, y up; corners 0..3 are top left, top right,
// bottom right, bottom left): (u, v) = (0, 0) goes to corner 3, (1, 0) to 2, (0, 1) to 0 and
// (1, 1) to 1. Writes the three rows, normalised so that the last element is 1, and returns true;
// returns false and leaves inverse untouched when the corners are collinear, the inverse
// vanishes or any element is not finite.
bool squareToQuadInverse(const double x[4], const double y[4], double inverse[3][3]);

} // namespace panefill

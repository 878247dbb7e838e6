// What the motion pass measures of each drawn window, and how far the window it draws may lie
// from the pose the tracks give: worked out on the CPU before the pass, so that the split draw
// can be planned for wherever the GPU puts each window. Pure C++, no GL.
#pragma once

#include "slot_uniforms.h"

#include <array>

namespace panefill {

// How far a moving window's corners may move, for its motion to be measured and drawn in the same
// frame: as far as its rates moved it since its analysis (so that it may turn back), or twice as
// fast as it last moved (so that it may double its pace), and kLeastReach analysis cells more,
// up to kMostCornerSpeed output pixels a frame. A still window is not measured, so that still
// windows cost nothing: one that starts keeps its pose until an analysis has seen it move. At
// 1920 × 1080 the most is a sixtieth of the width a frame, a crossing in a second at 60 fps.
constexpr double kLeastReach = 2;
constexpr double kMostCornerSpeed = 32;

// The analysis cells of a grid gridW × gridH cells, each cellW × cellH output pixels.
struct MotionGrid {
    int gridW = 0;
    int gridH = 0;
    double cellW = 1;
    double cellH = 1;
};

// Per slot; slots that are not drawn have every field zero.
struct MotionPlan {
    // Cells [x0, x1) × [y0, y1), row 0 at the bottom, that the pass searches for the window's
    // coverage; empty when its motion is not measured.
    std::array<std::array<int, 4>, kWindowSlots> search{};
    // How far, in output pixels, a corner of the drawn box may lie from the analysed one: the
    // extrapolated box lies within it and, for a measured window, the pass refuses a motion that
    // goes beyond.
    std::array<float, kWindowSlots> reach{};
    // Bit t: slot t is drawn, and its box competes for this measured slot's coverage.
    std::array<int, kWindowSlots> neighbours{};
    std::array<bool, kWindowSlots> measured{};
};

// The plan for windows whose tracks' poses, as of their analyses, are analysed and, moved on by
// their rates, extrapolated; framesSince[s] is the frames from slot s's analysis to the frame
// being drawn, speed[s] how fast its measured corners last moved (pixels a frame), and known[s]
// whether its analysis is still held for the pass to compare with.
// Allocates nothing.
void planMotion(const SlotUniforms& analysed, const SlotUniforms& extrapolated,
                const std::array<double, kWindowSlots>& framesSince,
                const std::array<double, kWindowSlots>& speed,
                const std::array<bool, kWindowSlots>& known, const MotionGrid& grid,
                MotionPlan& plan);

// slots with every drawn box grown (grow 1) or shrunk (grow -1) by reach on each side, no side
// below 0: a box that holds every pixel, or only pixels, that a box moved by no more than reach
// holds.
SlotUniforms withReach(const SlotUniforms& slots, const std::array<float, kWindowSlots>& reach,
                       double grow);

} // namespace panefill

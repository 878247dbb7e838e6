// What the motion pass measures of each drawn window, and how far the window it draws may lie
// from the pose the tracks give: worked out on the CPU before the pass, so that the split draw
// can be planned for wherever the GPU puts each window. Pure C++, no GL.
#pragma once

#include "slot_uniforms.h"

#include <array>

namespace panefill {

// How far a window's corners may move, for its motion to be measured and drawn in the same frame,
// in output pixels a frame: at 1920 × 1080 a sixtieth of the width, a crossing in a second at 60
// fps. A window moving faster keeps its extrapolated pose for the frame.
constexpr double kMostCornerSpeed = 32;

// How much farther than the rates moved a moving window since its analysis, or than it last moved
// between analyses, the split draw is planned for: beyond that, the frame draws the window's
// pixels once more where it went (the catch-up draw).
constexpr double kPlannedSlack = 1.25;

// How many analysis cells beyond the most a window may move the motion pass searches.
constexpr double kSearchCells = 3;

// The band about a window's box edge, in analysis cells, in which any move shows.
constexpr double kEdgeBand = 2;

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
    // coverage, and that hold the band about its box edge; empty when its motion is not measured.
    std::array<std::array<int, 4>, kWindowSlots> search{};
    std::array<std::array<int, 4>, kWindowSlots> edge{};
    // How far, in output pixels, the pass searches beyond the analysed box: the most a corner
    // may move (kMostCornerSpeed a frame) and three cells more. The pass refuses a motion beyond
    // that less two cells, or a window whose coverage reaches that less one and a half.
    std::array<float, kWindowSlots> reach{};
    // How far the split draw is planned for a window's corners to move: the extrapolated box lies
    // within it; a measured motion beyond it is drawn again by the catch-up draw.
    std::array<float, kWindowSlots> planned{};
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

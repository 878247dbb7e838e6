// A region's rotation read from the direction of the coverage gradient along its edges.
#pragma once

#include "coverage_grid.h"
#include "grid_geometry.h"

#include <cstdint>
#include <vector>

namespace panefill {

// One edge cell's vote: its gradient direction times four, as (cos, sin), so that the four sides
// of a rectangle, whose gradients point a quarter turn apart, all vote alike; weighted by the
// gradient's magnitude.
struct EdgeSample {
    double cos = 1;
    double sin = 0;
    double weight = 0;
};

// The dominant edge direction of a region's measured cells (its own cells and its ring), folded
// to (-π/4, π/4]. Each of them off the grid's outer frame contributes its 3 × 3 Sobel gradient
// of coverage, in tracker axes, per pixel:
//
//        -1  0 +1             -1 -2 -1   (row above)
//   gx:  -2  . +2  ÷ cellW    gy:   0  .  0            ÷ cellH
//        -1  0 +1             +1 +2 +1   (row below; tracker y points down)
//
// Cells whose gradient across a whole cell is below 0.2 (interior, flat outside) do not vote.
// The votes must agree (resultant over total above 0.2); the answer is then refined over the
// votes within 0.9 rad of the resultant, so that corners and stray cells do not pull it.
// Returns false when there is no usable vote, leaving angle unchanged. samples is scratch.
bool edgeGradientAngle(const CoverageGrid& grid, const GridGeometry& geometry,
                       const std::vector<int32_t>& regionCells,
                       const std::vector<int32_t>& ringCells, std::vector<EdgeSample>& samples,
                       double& angle);

} // namespace panefill

// Weighted moments of a region and its ring, and the principal axes they give.
#pragma once

#include "coverage_grid.h"
#include "grid_geometry.h"
#include "window_region.h"

#include <cstdint>
#include <vector>

namespace panefill {

// Cell lists a region's measurement leaves for the later steps.
struct MeasuredCells {
    std::vector<int32_t> ring;   // the ring cells, in visiting order
    std::vector<int32_t> border; // region cells with a 4-neighbour outside every region, in order
};

// Adds to region's sums (weightSum, sumX .. sumXY) every measured cell: the region's own cells
// and its ring, the cells of no region (cellRegion -1) that are 4-neighbours of a region cell.
// The ring brings in the partly covered cells along the window's border, whose weight moves the
// centroid to sub-cell precision. mark must differ from every entry of ringMark (one per cell);
// ring cells are stamped with it so that none is counted twice. Fills (after emptying) measured.
void accumulateMoments(WindowRegion& region, int32_t mark, const CoverageGrid& grid,
                       const GridGeometry& geometry, const std::vector<int32_t>& cellRegion,
                       std::vector<int32_t>& ringMark, MeasuredCells& measured);

// Weighted centre and covariance of a region's sums. Each cell is taken as a uniformly covered
// rectangle rather than a point, which adds its own variance cellW² ÷ 12 and cellH² ÷ 12; a
// one-cell-thick line thus still has a width. Needs weightSum > 0.
struct Moments {
    double cx = 0, cy = 0;
    double cxx = 0, cyy = 0, cxy = 0;
};
Moments momentsOf(const WindowRegion& region, const GridGeometry& geometry);

// Eigen-decomposition of the 2 × 2 covariance. minor is kept at 1e-9 or more so that elongation
// = √(major ÷ minor) stays finite; angle is the major axis, in (-π/2, π/2].
struct PrincipalAxes {
    double major = 0;
    double minor = 0;
    double elongation = 1;
    double angle = 0;
};
PrincipalAxes principalAxes(const Moments& m);

// Adds or subtracts quarter turns until theta lies in (-π/4, π/4]: a window's rectangle looks
// the same after a quarter turn with its sides swapped.
double foldQuarterTurn(double theta);

} // namespace panefill

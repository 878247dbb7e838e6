// Measuring a kept region: centre, rotation and half sizes in tracker coordinates.
#pragma once

#include "coverage_grid.h"
#include "edge_angle.h"
#include "grid_geometry.h"
#include "region_moments.h"
#include "window_region.h"

#include <cstdint>
#include <vector>

namespace panefill {

// The region's rotation, folded to (-π/4, π/4]. The edge gradients decide, because the moments
// of a square (or any shape of equal principal axes) say nothing about its rotation. Without
// usable edge votes an elongated region (elongation above 1.25) takes its principal axis, any
// other 0. When the region is elongated enough to trust (above 1.15) and the edge angle lies
// within 4° of the principal axis, the principal axis wins: it averages over every cell, not only
// the edges, and so steadies the angle of a window that is not turning.
double regionAngle(bool hasEdgeAngle, double edgeAngle, const PrincipalAxes& axes);

// Half extents along the window's own axes at angle theta: the larger of the moment estimate
// (a uniform rectangle of half size h has variance h² ÷ 3) and the extent of the region's own
// cells, each shrunk by half a cell's projection so that cell centres stand for cell edges.
struct HalfSizes {
    double x = 0;
    double y = 0;
};
HalfSizes halfSizes(const WindowRegion& region, const Moments& m, double theta,
                    const GridGeometry& geometry);

// Scratch lists of one measurement, reused from region to region. After measureRegion, cells
// holds the region's border cells, which is all findQuad needs.
struct MeasureScratch {
    MeasuredCells cells;
    std::vector<EdgeSample> samples;
};

// Sets the sums, centroid, angle, halfSize and elongation of region, which must have at least
// one window cell. mark must differ from every entry of ringMark (see accumulateMoments).
void measureRegion(WindowRegion& region, int32_t mark, const CoverageGrid& grid,
                   const GridGeometry& geometry, const std::vector<int32_t>& cellRegion,
                   std::vector<int32_t>& ringMark, MeasureScratch& scratch);

} // namespace panefill

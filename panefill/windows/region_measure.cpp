/*
 * Turns a region's cells into a measured box. accumulateMoments fills the region's sums and the
 * ring and border lists; the moments and principal axes follow from the sums; edge gradients over
 * the region's cells and ring vote for an angle; regionAngle settles it; and halfSizes measures
 * the extents along it. The steps run in this order because each uses what the previous left.
 */
#include "region_measure.h"

#include "angles.h"
#include "cell_runs.h"

#include <algorithm>
#include <cmath>

namespace panefill {

namespace {
constexpr double kSnapTolerance = 0.06981317007977318; // 4° in radians
}

double regionAngle(bool hasEdgeAngle, double edgeAngle, const PrincipalAxes& axes) {
    const double principal = foldQuarterTurn(axes.angle);
    double theta = 0;
    if (hasEdgeAngle)
        theta = edgeAngle;
    else if (axes.elongation > 1.25)
        theta = principal;
    // Compared modulo a quarter turn: edge 0.30 rad and principal 0.25 rad differ by 0.05, under
    // 4°, so 0.25 is kept. This also replaces the default 0 when elongation lies between 1.15 and
    // 1.25 and the principal axis is within 4° of it.
    if (axes.elongation > 1.15 &&
        std::fabs(std::remainder(principal - theta, kPi / 2)) < kSnapTolerance)
        theta = principal;
    return theta;
}

HalfSizes halfSizes(const WindowRegion& region, const Moments& m, double theta,
                    const GridGeometry& geometry) {
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double varU = c * c * m.cxx + 2 * c * s * m.cxy + s * s * m.cyy;
    const double varV = s * s * m.cxx - 2 * c * s * m.cxy + c * c * m.cyy;
    // Inverts variance = h² ÷ 3; a variance left negative by rounding gives 0.
    const double hU = varU >= 0 ? std::sqrt(3 * varU) : 0.0;
    const double hV = varV >= 0 ? std::sqrt(3 * varV) : 0.0;

    // u and v are linear along a row, so over a run of cells their extremes lie at its ends.
    double maxU = 0, maxV = 0;
    forEachCellRun(region.cells, geometry.gridW, [&](int row, int firstCol, int lastCol, int) {
        const double dy = geometry.centreY(row) - m.cy;
        for (const int col : {firstCol, lastCol}) {
            const double dx = geometry.centreX(col) - m.cx;
            maxU = std::max(maxU, std::fabs(c * dx + s * dy));
            maxV = std::max(maxV, std::fabs(-s * dx + c * dy));
        }
    });
    // Example at theta 0 with cellW 4: a farthest cell centre 18 px out gives eU = 18 - 2 = 16.
    const double eU = maxU - 0.5 * (geometry.cellW * std::fabs(c) + geometry.cellH * std::fabs(s));
    const double eV = maxV - 0.5 * (geometry.cellH * std::fabs(c) + geometry.cellW * std::fabs(s));
    return {std::max(hU, eU), std::max(hV, eV)};
}

void measureRegion(WindowRegion& region, int32_t mark, const CoverageGrid& grid,
                   const GridGeometry& geometry, const std::vector<int32_t>& cellRegion,
                   std::vector<int32_t>& ringMark, MeasureScratch& scratch) {
    accumulateMoments(region, mark, grid, geometry, cellRegion, ringMark, scratch.cells);
    const Moments m = momentsOf(region, geometry);
    const PrincipalAxes axes = principalAxes(m);
    region.elongation = axes.elongation;
    double edgeAngle = 0;
    const bool hasEdgeAngle = edgeGradientAngle(grid, geometry, region.cells, scratch.cells.ring,
                                                scratch.samples, edgeAngle);
    region.angle = regionAngle(hasEdgeAngle, edgeAngle, axes);
    const HalfSizes half = halfSizes(region, m, region.angle, geometry);
    region.halfSize[0] = half.x;
    region.halfSize[1] = half.y;
    region.centroid[0] = m.cx;
    region.centroid[1] = m.cy;
}

} // namespace panefill

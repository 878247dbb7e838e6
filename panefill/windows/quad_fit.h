// Fitting four perspective corners to a region: the window seen at a slant is a quadrilateral.
#pragma once

#include "coverage_grid.h"
#include "grid_geometry.h"
#include "point.h"
#include "window_region.h"

#include <cstdint>
#include <vector>

namespace panefill {

// Working lists of one fit, reused from region to region; they carry nothing between regions.
struct QuadScratch {
    std::vector<Point> boundaryPoints;
    std::vector<Point> hullPoints;
    std::vector<Point> hull;
    std::vector<Point> sidePoints[4];
};

// Appends to points where the coverage crosses one half between each of cells (cells of region
// regionIndex) and each 4-neighbour inside the grid that is outside the region with a weight
// below 0.5, interpolated linearly between the two cell centres. Visits neighbours left, right,
// the row below, the row above. At most four points per cell. cells may be all the region's cells
// or just those with a neighbour outside it: the others add no point.
void collectBoundaryPoints(const std::vector<int32_t>& cells, int32_t regionIndex,
                           const CoverageGrid& grid, const GridGeometry& geometry,
                           const std::vector<int32_t>& cellRegion, std::vector<Point>& points);

// The quadrilateral of largest area with its vertices on the convex hull, by a rotating search
// with the two free vertices carried over from one position of the opposite vertex to the next
// (quadratic in the hull size). Returns false for fewer than 4 vertices or a zero area; else
// sets index[0..3] to hull indices in hull order. The first maximum in search order wins.
bool largestQuad(const std::vector<Point>& hull, int index[4]);

// Sorts each point to the side of q0 → q1 → q2 → q3 → q0 it lies nearest to, within 1.5 · cs
// and away from the corners (the margin max(12 % of the side, cs) at each end), into sides[k]
// for the side from qk. Points near a corner or far from every side go nowhere: they belong to
// the rounding of the corner or to noise. Returns false, with sides partly filled, when any side
// is shorter than 3 · cs.
bool assignSidePoints(const std::vector<Point>& points, const Point q[4], double cs,
                      std::vector<Point> sides[4]);

// A straight side through its points: the mean point and the principal direction (cos, sin).
struct SideLine {
    Point mean;
    double cos = 1;
    double sin = 0;
};

// Least-squares line through points (total least squares: the major axis of their scatter).
// Returns false for fewer than 4 points, no spread at all, or a spread across the line above
// 0.35 · cs (the points do not lie on one straight edge).
bool fitSideLine(const std::vector<Point>& points, double cs, SideLine& line);

// Where line b (the side before a corner) meets line a (the side after it). Returns false when
// their directions are nearly parallel (|sin| of the angle between them below 0.05, about 2.9°).
bool intersectSides(const SideLine& b, const SideLine& a, Point& corner);

// Whether corners 0..3 form a plausible window: strictly convex, no corner sharper than about
// 12° or flatter than about 168°, and an area for which expectedArea ÷ area lies in
// [0.88, 1.06] (a window's covered area is at most a little larger than its outline: coverage
// spills over the border cells).
bool quadShapeAccepted(const Point corners[4], double expectedArea);

// Traces the edge of region regionIndex along borderCells (its cells, or those with a neighbour
// outside it, in the region's cell order), takes the largest quadrilateral on its convex hull,
// refits each side as a line through the edge points near it and intersects the lines. Sets hasQuad
// and, when found, cornerX and cornerY (in hull order, which turns from +x to +y); returns hasQuad.
// Every rejection just yields false: the window is then followed as a rotated box.
bool findQuad(WindowRegion& region, int32_t regionIndex, const std::vector<int32_t>& borderCells,
              const CoverageGrid& grid, const GridGeometry& geometry,
              const std::vector<int32_t>& cellRegion, QuadScratch& scratch);

} // namespace panefill

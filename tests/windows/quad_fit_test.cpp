/*
 * Checks the quad fit in layers: convexHull and largestQuad on point sets, quadShapeAccepted on
 * ready corners, assignSidePoints, fitSideLine and intersectSides on side geometry, and findQuad
 * end to end through largestRegion on painted grids. The end-to-end tests paint polygons with
 * exact anti-aliased coverage, so found corners can be compared with the true ones within a
 * fraction of a cell. worstCornerError pairs each true corner with its nearest found one, so
 * corner order does not matter.
 */
#include "coverage_painter.h"
#include "largest_region.h"
#include "windows/angles.h"
#include "windows/convex_hull.h"
#include "windows/label_regions.h"
#include "windows/quad_fit.h"
#include "windows/region_measure.h"
#include "windows/window_mask.h"

#include <cmath>
#include <gtest/gtest.h>

namespace panefill {
namespace {

// For each expected corner, the distance to the nearest found corner.
double worstCornerError(const WindowRegion& r, const std::vector<Point>& expected) {
    // The largest, over the true corners, of the distance to the nearest found corner: one missed
    // corner dominates even when the other three are exact.
    double worst = 0;
    for (const Point& e : expected) {
        double best = 1e300;
        for (int i = 0; i < 4; ++i)
            best = std::min(best, std::hypot(r.cornerX[i] - e.x, r.cornerY[i] - e.y));
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(QuadHull, MonotoneChainDropsInteriorAndCollinearPoints) {
    // Eleven points: the square's corners with one repeated, three on its sides and three inside;
    // only the four corners may remain.
    std::vector<Point> points = {{2, 2}, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 0},
                                 {4, 2}, {1, 3}, {0, 0}, {3, 1}, {0, 2}};
    std::vector<Point> hull;
    convexHull(points, hull);
    ASSERT_EQ(hull.size(), 4u);
    EXPECT_EQ(hull[0].x, 0);
    EXPECT_EQ(hull[0].y, 0) << "starts at the smallest point";
    for (size_t i = 0; i < hull.size(); ++i)
        EXPECT_GT(cross(hull[i], hull[(i + 1) % 4], hull[(i + 2) % 4]), 0) << "vertex " << i;
}

TEST(QuadHull, DegenerateInputsGiveNoUsableHull) {
    std::vector<Point> hull;
    std::vector<Point> two = {{0, 0}, {1, 1}};
    // Two points enclose no area; collinear and coincident points leave too few distinct hull
    // vertices for largestQuad.
    convexHull(two, hull);
    EXPECT_TRUE(hull.empty());
    std::vector<Point> line = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    convexHull(line, hull);
    int index[4];
    EXPECT_LE(hull.size(), 2u);
    EXPECT_FALSE(largestQuad(hull, index));
    std::vector<Point> same(5, Point{1, 1});
    convexHull(same, hull);
    EXPECT_FALSE(largestQuad(hull, index));
}

TEST(QuadHull, LargestQuadOnAnOctagonTakesAlternateVertices) {
    std::vector<Point> hull;
    for (int i = 0; i < 8; ++i) {
        // Vertices at −π + i × π/4: the best four are every second vertex, which form a square.
        const double a = -kPi + i * kPi / 4;
        hull.push_back({std::cos(a), std::sin(a)});
    }
    int index[4];
    ASSERT_TRUE(largestQuad(hull, index));
    // The inscribed square: vertices two apart, area 2 of the unit circle's quadrilaterals.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((index[(i + 1) % 4] - index[i] + 8) % 8, 2) << "step " << i;
}

TEST(QuadHull, LargestQuadOnRegularPolygonsIsTheInscribedSquare) {
    // Small hulls and one beyond a hundred and twenty-eight vertices, which is searched in place.
    for (const int n : {12, 40, 200}) {
        std::vector<Point> hull;
        for (int i = 0; i < n; ++i) {
            const double a = -kPi + i * 2 * kPi / n;
            hull.push_back({std::cos(a), std::sin(a)});
        }
        int index[4];
        ASSERT_TRUE(largestQuad(hull, index)) << n << " vertices";
        double twiceArea = 0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ((index[(i + 1) % 4] - index[i] + n) % n, n / 4)
                << n << " vertices, step " << i;
            const Point& p = hull[index[i]];
            const Point& q = hull[index[(i + 1) % 4]];
            // Shoelace terms, whose sum is twice the signed area.
            twiceArea += p.x * q.y - q.x * p.y;
        }
        // The square in the unit circle has area 2; only rounding of the vertices separates them.
        EXPECT_NEAR(std::fabs(twiceArea) * 0.5, 2.0, 1e-12) << n << " vertices";
    }
}

TEST(QuadFit, AxisAlignedRectangleGivesItsOwnCorners) {
    const GridGeometry geometry = GridGeometry::of(64, 36, 640, 360);
    CoverageGrid grid = testing::emptyGrid(64, 36);
    // Columns 20 to 39 and top rows 10 to 19 on 10 px cells, so the true corners are at x 200 and
    // 400 and y 100 and 200, with y growing with the top-counted row.
    testing::fillBlock(grid, 20, 10, 20, 10);
    const testing::LargestRegion f = testing::largestRegion(grid, geometry, true);
    ASSERT_TRUE(f.quadFound);
    // The boundary points lie on the cell edges; a tenth of a cell allows for the rounding.
    EXPECT_LT(worstCornerError(f.region, {{200, 100}, {400, 100}, {400, 200}, {200, 200}}),
              0.1 * geometry.cellW);
}

TEST(QuadFit, PerspectiveTrapezoidAndTurnedQuadrilateral) {
    const GridGeometry geometry = GridGeometry::of(128, 72, 1280, 720);
    // A skewed quadrilateral, a trapezoid wider at the bottom, and a 500 × 300 rectangle turned
    // 0.4 rad about the frame centre.
    const std::vector<std::vector<Point>> shapes = {
        {{400, 200}, {800, 240}, {820, 520}, {380, 560}},
        {{300, 150}, {700, 150}, {900, 500}, {200, 500}},
        testing::rotatedRect(640, 360, 500, 300, 0.4),
    };
    for (size_t i = 0; i < shapes.size(); ++i) {
        CoverageGrid grid = testing::emptyGrid(128, 72);
        testing::paintPolygon(grid, geometry, shapes[i]);
        const testing::LargestRegion f = testing::largestRegion(grid, geometry, true);
        ASSERT_TRUE(f.quadFound) << "shape " << i;
        // Anti-aliased edges are located to a fraction of a cell; half a cell bounds the corner.
        EXPECT_LT(worstCornerError(f.region, shapes[i]), 0.5 * geometry.cellW) << "shape " << i;
    }
}

TEST(QuadFit, RejectsShapesThatAreNoWindow) {
    const GridGeometry geometry = GridGeometry::of(128, 72, 1280, 720);
    // Each polygon is painted alone: a top side of 20 px on 10 px cells, a parallelogram whose
    // sharp corners are atan(40 ÷ 200), a quad with two equal vertices, and four zero points that
    // paint nothing.
    const struct {
        std::vector<Point> polygon;
        const char* why;
    } cases[] = {
        {{{400, 200}, {420, 200}, {800, 560}, {100, 560}}, "top side of 2 cells, below 3 cs"},
        {{{200, 300}, {800, 300}, {1000, 340}, {400, 340}}, "parallelogram with 11.3° corners"},
        {{{300, 100}, {900, 100}, {600, 600}, {600, 600}}, "a triangle"},
        {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}, "nothing"},
    };
    for (const auto& c : cases) {
        CoverageGrid grid = testing::emptyGrid(128, 72);
        testing::paintPolygon(grid, geometry, c.polygon);
        EXPECT_FALSE(testing::largestRegion(grid, geometry, true).quadFound) << c.why;
    }
    CoverageGrid frame = testing::emptyGrid(128, 72);
    // A 60 × 40 block with a 52 × 32 hole leaves a band 4 cells wide, whose covered area is far
    // below that of its outline.
    testing::fillBlock(frame, 20, 10, 60, 40);
    testing::fillBlock(frame, 24, 14, 52, 32, 0);
    EXPECT_FALSE(testing::largestRegion(frame, geometry, true).quadFound)
        << "a hollow frame covers too little";
    CoverageGrid small = testing::emptyGrid(16, 16);
    // A 3 × 2 block, whose border is only a handful of cells.
    testing::fillBlock(small, 5, 5, 3, 2);
    EXPECT_FALSE(testing::largestRegion(small, GridGeometry::of(16, 16, 160, 160), true).quadFound)
        << "fewer than 16 boundary points";
}

TEST(QuadFit, ShapeTest) {
    const std::vector<Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // For a square of area 100, an expected area of 88 or 106 is accepted and 87 or 107 is not, so
    // the bounds lie between those pairs.
    const struct {
        std::vector<Point> corners;
        double expectedArea;
        bool accepted;
        const char* why;
    } cases[] = {
        {square, 100, true, "square of its area"},
        {square, 88, true, "covered area at the lower limit"},
        {square, 87, false, "covered area too small"},
        {square, 106, true, "covered area at the upper limit"},
        {square, 107, false, "covered area too large"},
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 50, false, "self-crossing"},
        {{{0, 0}, {10, 0}, {3, 3}, {0, 10}}, 35, false, "not convex"},
        {{{0, 0}, {100, 0}, {100, 10}, {0, 20}}, 1500, true, "trapezoid"},
        {{{0, 0}, {100, 10}, {0, 20}, {-10, 10}}, 1100, false, "tip of about 11.4 degrees"},
        {{{0, 0}, {5, 0}, {10, 0.5}, {0, 10}}, 50, false, "corner of about 174 degrees"},
    };
    // The trapezoid's area is (10 + 20) ÷ 2 × 100 = 1500; the kite's tip is 2 × atan(10 ÷ 100),
    // and the corner at (5, 0) opens to 180° − atan(0.5 ÷ 5).
    for (const auto& c : cases)
        EXPECT_EQ(quadShapeAccepted(c.corners.data(), c.expectedArea), c.accepted) << c.why;
}

TEST(QuadFit, SidesAndLines) {
    const Point q[4] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    std::vector<Point> sides[4];
    // With no points the side length alone fails: 3 × 20 = 60 exceeds the short side of 50.
    EXPECT_FALSE(assignSidePoints({}, q, 20, sides)) << "a side of 50 is shorter than 3 × 20";
    // One point near the middle of each side, one a unit away from corner (0, 0) in both
    // directions, and the centre.
    const std::vector<Point> points = {{50, 1}, {99, 25}, {50, 49}, {1, 25}, {2, 1}, {50, 25}};
    ASSERT_TRUE(assignSidePoints(points, q, 10, sides));
    EXPECT_EQ(sides[0].size(), 1u);
    EXPECT_EQ(sides[1].size(), 1u);
    EXPECT_EQ(sides[2].size(), 1u);
    EXPECT_EQ(sides[3].size(), 1u) << "the corner point and the centre belong to no side";

    SideLine a, b;
    // Three points are too few; the fits that pass all have four.
    EXPECT_FALSE(fitSideLine({{0, 0}, {1, 0}, {2, 0}}, 1, a)) << "three points";
    ASSERT_TRUE(fitSideLine({{0, 0}, {10, 0.1}, {20, -0.1}, {30, 0}}, 1, a));
    ASSERT_TRUE(fitSideLine({{5, 0}, {5.1, 10}, {4.9, 20}, {5, 30}}, 1, b));
    // Points alternate 5 px off a straight line, beyond the tolerance of 1.
    EXPECT_FALSE(fitSideLine({{0, 0}, {10, 5}, {20, 0}, {30, 5}}, 1, a)) << "zigzag";
    SideLine h, v;
    // y = 0 and x = 5 meet at (5, 0); the point (5, 1) also lies on the vertical line.
    ASSERT_TRUE(fitSideLine({{0, 0}, {10, 0}, {20, 0}, {30, 0}}, 1, h));
    ASSERT_TRUE(fitSideLine({{5, 1}, {5, 10}, {5, 20}, {5, 30}}, 1, v));
    Point corner;
    ASSERT_TRUE(intersectSides(h, v, corner));
    EXPECT_NEAR(corner.x, 5, 1e-12);
    EXPECT_NEAR(corner.y, 0, 1e-12);
    SideLine tilted;
    // 2.8°: sin below 0.05, too close to parallel to place a corner.
    ASSERT_TRUE(fitSideLine({{0, 0}, {10, 0.489}, {20, 0.978}, {30, 1.467}}, 1, tilted));
    EXPECT_FALSE(intersectSides(h, tilted, corner));
}

} // namespace
} // namespace panefill

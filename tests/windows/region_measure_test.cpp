#include "coverage_painter.h"
#include "largest_region.h"
#include "windows/angles.h"
#include "windows/label_regions.h"
#include "windows/region_measure.h"
#include "windows/window_mask.h"

#include <cmath>
#include <gtest/gtest.h>

namespace panefill {
namespace {

constexpr double kDegree = kPi / 180;

// Labels grid and measures its largest region.
WindowRegion measureLargest(const CoverageGrid& grid, const GridGeometry& geometry) {
    const testing::LargestRegion largest = testing::largestRegion(grid, geometry, false);
    EXPECT_TRUE(largest.kept);
    return largest.region;
}

TEST(RegionMeasure, AxisAlignedRectangleOfFullCells) {
    // Cells of 10 × 7.5 px, so that mixing up the axes shows.
    const GridGeometry geometry = GridGeometry::of(64, 48, 640, 360);
    CoverageGrid grid = testing::emptyGrid(64, 48);
    testing::fillBlock(grid, 10, 20, 40, 10);
    const WindowRegion r = measureLargest(grid, geometry);
    // Sums of a few hundred exact cell centres: only rounding separates them from the truth.
    const double tolerance = 1e-9;
    EXPECT_NEAR(r.centroid[0], 30 * geometry.cellW, tolerance);
    EXPECT_NEAR(r.centroid[1], 25 * geometry.cellH, tolerance);
    EXPECT_EQ(r.angle, 0.0);
    EXPECT_NEAR(r.halfSize[0], 20 * geometry.cellW, tolerance);
    EXPECT_NEAR(r.halfSize[1], 5 * geometry.cellH, tolerance);
    EXPECT_EQ(r.area, 400);
    EXPECT_DOUBLE_EQ(r.weightSum, 400) << "the ring of empty cells adds no weight";
}

// A square takes its angle from its edges; the quarter-turn fold maps 70° to -20°.
TEST(RegionMeasure, RotatedSquareAngleFromEdgeGradients) {
    const GridGeometry geometry = GridGeometry::of(96, 96, 960, 960);
    const struct {
        double turn, expected;
    } cases[] = {{20, 20}, {70, -20}, {-20, -20}, {40, 40}, {0, 0}, {5, 5}};
    for (const auto& c : cases) {
        CoverageGrid grid = testing::emptyGrid(96, 96);
        testing::paintPolygon(grid, geometry,
                              testing::rotatedRect(481, 477, 300, 300, c.turn * kDegree));
        const WindowRegion r = measureLargest(grid, geometry);
        // Measured within 2°: the grid resolves a 30-cell square's edges to a fraction of a cell.
        EXPECT_NEAR(r.angle / kDegree, c.expected, 2.0) << "square turned " << c.turn << "°";
        EXPECT_NEAR(r.halfSize[0], r.halfSize[1], 0.02 * r.halfSize[0])
            << "square turned " << c.turn << "°";
        EXPECT_NEAR(r.halfSize[0], 150, 0.5 * geometry.cellW) << "square turned " << c.turn << "°";
        EXPECT_NEAR(r.centroid[0], 481, 0.1 * geometry.cellW);
        EXPECT_NEAR(r.centroid[1], 477, 0.1 * geometry.cellH);
        EXPECT_LT(r.elongation, 1.05);
    }
}

TEST(RegionMeasure, ElongatedRectangleFollowsItsLongAxis) {
    const GridGeometry geometry = GridGeometry::of(128, 72, 1280, 720);
    const struct {
        double turn, expected, halfX, halfY;
    } cases[] = {{30, 30, 200, 60}, {-12, -12, 200, 60}, {80, -10, 60, 200}};
    for (const auto& c : cases) {
        CoverageGrid grid = testing::emptyGrid(128, 72);
        testing::paintPolygon(grid, geometry,
                              testing::rotatedRect(640, 360, 400, 120, c.turn * kDegree));
        const WindowRegion r = measureLargest(grid, geometry);
        EXPECT_NEAR(r.angle / kDegree, c.expected, 1.0) << "turned " << c.turn << "°";
        // Half a cell: the extent estimate is exact only up to the cells' staircase.
        EXPECT_NEAR(r.halfSize[0], c.halfX, 0.5 * geometry.cellW) << "turned " << c.turn << "°";
        EXPECT_NEAR(r.halfSize[1], c.halfY, 0.5 * geometry.cellW) << "turned " << c.turn << "°";
        EXPECT_GT(r.elongation, 3.0);
    }
}

TEST(RegionMeasure, FoldQuarterTurnLandsInHalfOpenRange) {
    const struct {
        double in, out;
    } cases[] = {{0, 0},
                 {kPi / 4, kPi / 4},
                 {-kPi / 4, kPi / 4},
                 {kPi / 3, kPi / 3 - kPi / 2},
                 {-kPi / 3, -kPi / 3 + kPi / 2},
                 {kPi, 0},
                 {5.0, 5.0 - 3 * kPi / 2}};
    for (const auto& c : cases)
        EXPECT_NEAR(foldQuarterTurn(c.in), c.out, 1e-12) << c.in;
}

TEST(RegionMeasure, AngleChoiceAndSnapToPrincipalAxis) {
    const auto axes = [](double elongation, double angle) {
        PrincipalAxes a;
        a.elongation = elongation;
        a.angle = angle;
        return a;
    };
    const struct {
        bool hasEdge;
        double edge;
        PrincipalAxes axes;
        double expected;
        const char* why;
    } cases[] = {
        {true, 0.30, axes(1.0, 0.10), 0.30, "square: the edges decide"},
        {true, 0.30, axes(1.2, 0.33), 0.33, "within 4 deg of the principal axis: snap"},
        {true, 0.30, axes(1.2, 0.30 + 4.1 * kDegree), 0.30, "more than 4 deg apart: no snap"},
        {true, 0.30, axes(1.1, 0.33), 0.30, "too round to trust the axis"},
        {true, 0.70, axes(1.2, 0.70 - kPi / 2 + 0.02), 0.72, "snap across a quarter turn"},
        {false, 0, axes(1.3, 0.5), 0.5, "no edge votes: elongated takes its axis"},
        {false, 0, axes(1.2, 0.5), 0.0, "no edge votes, round: 0"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(regionAngle(c.hasEdge, c.edge, c.axes), c.expected, 1e-12) << c.why;
}

} // namespace
} // namespace panefill

/*
 * Checks measureRegion's outputs against values computed independently: centroid, half sizes and
 * area of plain blocks, the weighted moment sums over a region and its ring, and the edge angle
 * from gradient votes. It also tests the helpers that turn an edge angle and principal axes into
 * the final angle, including the quarter-turn fold. Grids are painted with exact anti-aliased
 * coverage, so tolerances depend on how finely the cell staircase resolves each edge.
 * measureLargest labels with minArea 0, skips border regions, and fails the test when nothing is
 * kept.
 */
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
    // Columns 10 to 49 and top rows 20 to 29: the centre is at column 30 and row 25, and the half
    // sizes are 20 and 5 cells.
    testing::fillBlock(grid, 10, 20, 40, 10);
    const WindowRegion r = measureLargest(grid, geometry);
    // Sums of a few hundred exact cell centres: only rounding separates them from the truth.
    const double tolerance = 1e-9;
    EXPECT_NEAR(r.centroid[0], 30 * geometry.cellW, tolerance);
    EXPECT_NEAR(r.centroid[1], 25 * geometry.cellH, tolerance);
    // An unturned block has an angle of exactly zero, not merely near it.
    EXPECT_EQ(r.angle, 0.0);
    EXPECT_NEAR(r.halfSize[0], 20 * geometry.cellW, tolerance);
    EXPECT_NEAR(r.halfSize[1], 5 * geometry.cellH, tolerance);
    EXPECT_EQ(r.area, 400);
    // The ring cells are all 0, so only the 400 full cells count, each with weight 1.
    EXPECT_DOUBLE_EQ(r.weightSum, 400) << "the ring of empty cells adds no weight";
}

// The sums taken straight from their definition: every cell of the region (here the only cells
// at 128 or more) and every cell below 128 beside one of them, at its centre, weighted byte ÷ 255.
TEST(RegionMeasure, SumsCoverTheRegionAndItsRingCellByCell) {
    // Cells of 20 × 15 px.
    const GridGeometry geometry = GridGeometry::of(64, 48, 1280, 720);
    struct Case {
        const char* name;
        double turn;
        // Interior cells lowered to 200, and a hole at 60 whose ring lies inside the region.
        std::vector<std::pair<int, int>> dimmed; // (col, top)
        bool hole;
    };
    const Case cases[] = {
        {"level, full inside", 0.0, {}, false},
        {"turned, full inside", 0.3, {}, false},
        {"turned, dimmed inside, a hole", -0.2, {{20, 20}, {21, 20}, {35, 24}}, true}};
    for (const Case& c : cases) {
        CoverageGrid grid = testing::emptyGrid(64, 48);
        // A 760 × 380 rectangle about the frame centre, with anti-aliased edges.
        testing::paintPolygon(grid, geometry, testing::rotatedRect(640, 360, 760, 380, c.turn));
        // 200 is still at least 128, so dimmed cells stay in the region with a weight below 1.
        for (const auto& [col, top] : c.dimmed)
            testing::setCell(grid, col, top, 200);
        // The hole at 60 is below 128, so it becomes a ring cell inside the region with weight 60
        // ÷ 255.
        if (c.hole) testing::setCell(grid, 30, 22, 60);
        double w = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;
        // row here is the storage row, counted from the bottom, matching bytes and centreY.
        for (int row = 0; row < grid.height; ++row) {
            for (int col = 0; col < grid.width; ++col) {
                const auto inRegion = [&](int cc, int rr) {
                    return cc >= 0 && cc < grid.width && rr >= 0 && rr < grid.height &&
                           grid.bytes[rr * grid.width + cc] >= 128;
                };
                // A cell counts if it or any of its four neighbours is at 128 or more; diagonal
                // contact alone does not make a ring cell.
                if (!inRegion(col, row) && !inRegion(col - 1, row) && !inRegion(col + 1, row) &&
                    !inRegion(col, row - 1) && !inRegion(col, row + 1))
                    continue;
                // coverageWeight turns the byte into its share of a full cell.
                const double v = coverageWeight(grid.bytes[row * grid.width + col]);
                const double cx = geometry.centreX(col), cy = geometry.centreY(row);
                w += v;
                x += v * cx;
                y += v * cy;
                xx += v * cx * cx;
                yy += v * cy * cy;
                xy += v * cx * cy;
            }
        }
        const WindowRegion r = measureLargest(grid, geometry);
        // Around a thousand terms summed in another order: agreement to a few units in 1e-12.
        const auto near = [](double expected) { return 1e-12 * std::fabs(expected) + 1e-9; };
        EXPECT_NEAR(r.weightSum, w, near(w)) << c.name;
        EXPECT_NEAR(r.sumX, x, near(x)) << c.name;
        EXPECT_NEAR(r.sumY, y, near(y)) << c.name;
        EXPECT_NEAR(r.sumXX, xx, near(xx)) << c.name;
        EXPECT_NEAR(r.sumYY, yy, near(yy)) << c.name;
        EXPECT_NEAR(r.sumXY, xy, near(xy)) << c.name;
    }
}

// The edge angle against its definition evaluated cell by cell: each measured cell's own Sobel
// gradient, the votes at four times its direction, and the refinement near the resultant.
TEST(RegionMeasure, EdgeAngleVotesOfEveryMeasuredCell) {
    const GridGeometry geometry = GridGeometry::of(96, 64, 1280, 720);
    for (const double turn : {0.0, 0.15, -0.35, 0.6}) {
        CoverageGrid grid = testing::emptyGrid(96, 64);
        // A 700 × 300 rectangle at four turns, on cells of about 13.3 × 11.25 px.
        testing::paintPolygon(grid, geometry, testing::rotatedRect(640, 360, 700, 300, turn));
        const auto at = [&](int col, int row) { return int(grid.bytes[row * grid.width + col]); };
        const auto inRegion = [&](int col, int row) {
            return col >= 0 && col < grid.width && row >= 0 && row < grid.height &&
                   at(col, row) >= 128;
        };
        std::vector<int32_t> regionCells, ringCells;
        double total = 0, sumCos = 0, sumSin = 0;
        struct Vote {
            double cos, sin, weight;
        };
        std::vector<Vote> votes;
        const double cellMin = std::min(geometry.cellW, geometry.cellH);
        for (int row = 0; row < grid.height; ++row) {
            for (int col = 0; col < grid.width; ++col) {
                const bool own = inRegion(col, row);
                if (!own && !inRegion(col - 1, row) && !inRegion(col + 1, row) &&
                    !inRegion(col, row - 1) && !inRegion(col, row + 1))
                    continue;
                (own ? regionCells : ringCells).push_back(row * grid.width + col);
                // Border cells lack a full 3 × 3 neighbourhood and cast no vote.
                if (col == 0 || row == 0 || col == grid.width - 1 || row == grid.height - 1)
                    continue;
                // Sobel x: right column minus left column, in coverage per pixel of cell width.
                const double gx =
                    (at(col + 1, row - 1) + 2 * at(col + 1, row) + at(col + 1, row + 1) -
                     at(col - 1, row - 1) - 2 * at(col - 1, row) - at(col - 1, row + 1)) /
                    255.0 / geometry.cellW;
                // Sobel y: row − 1 minus row + 1, divided by the cell height.
                const double gy =
                    (at(col - 1, row - 1) + 2 * at(col, row - 1) + at(col + 1, row - 1) -
                     at(col - 1, row + 1) - 2 * at(col, row + 1) - at(col + 1, row + 1)) /
                    255.0 / geometry.cellH;
                const double m = std::hypot(gx, gy);
                // A gradient below 0.2 of full coverage across the smaller cell side casts no
                // vote.
                if (m * cellMin < 0.2) continue;
                // Times four, so edges a quarter turn apart vote for the same direction: 0.1 rad
                // and 0.1 + π/2 both land on 0.4 modulo 2π.
                const double phi = 4 * std::atan2(gy, gx);
                votes.push_back({std::cos(phi), std::sin(phi), m});
                total += m;
                sumCos += m * std::cos(phi);
                sumSin += m * std::sin(phi);
            }
        }
        // The votes must agree enough that their resultant exceeds a fifth of their total weight.
        ASSERT_GT(std::hypot(sumCos, sumSin) / total, 0.2) << "turned " << turn;
        const double phi0 = std::atan2(sumSin, sumCos);
        double nearCos = 0, nearSin = 0;
        for (const Vote& v : votes) {
            // Only votes within 0.9 rad of the first resultant, in the fourfold angle, enter the
            // refined sum.
            if (std::cos(std::atan2(v.sin, v.cos) - phi0) <= std::cos(0.9)) continue;
            nearCos += v.weight * v.cos;
            nearSin += v.weight * v.sin;
        }
        // Dividing by four takes the fourfold angle back to an edge direction in (−π/4, π/4].
        const double expected = 0.25 * std::atan2(nearSin, nearCos);
        std::vector<EdgeSample> samples;
        // 99 lies outside any possible result, so a value left unwritten fails the comparison.
        double angle = 99;
        ASSERT_TRUE(edgeGradientAngle(grid, geometry, regionCells, ringCells, samples, angle))
            << "turned " << turn;
        // Hundreds of votes summed in another order, through trigonometry rather than algebra.
        EXPECT_NEAR(angle, expected, 1e-9) << "turned " << turn;
    }
}

// A square takes its angle from its edges; the quarter-turn fold maps 70° to -20°.
TEST(RegionMeasure, RotatedSquareAngleFromEdgeGradients) {
    const GridGeometry geometry = GridGeometry::of(96, 96, 960, 960);
    const struct {
        double turn, expected;
    } cases[] = {{20, 20}, {70, -20}, {-20, -20}, {40, 40}, {0, 0}, {5, 5}};
    for (const auto& c : cases) {
        CoverageGrid grid = testing::emptyGrid(96, 96);
        // The centre (481, 477) is off the cell centres, so the square's edges cut cells at
        // varying shares.
        testing::paintPolygon(grid, geometry,
                              testing::rotatedRect(481, 477, 300, 300, c.turn * kDegree));
        const WindowRegion r = measureLargest(grid, geometry);
        // Measured within 2°: the grid resolves a 30-cell square's edges to a fraction of a cell.
        EXPECT_NEAR(r.angle / kDegree, c.expected, 2.0) << "square turned " << c.turn << "°";
        // A square measures equal half sizes at any turn: 150 px, within 2 %.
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
        // 400 ÷ 120 is about 3.33, so the long axis is clear.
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
    // The range is (−π/4, π/4]: −π/4 maps to π/4, and 5.0 loses three quarter turns, leaving about
    // 0.288.
    for (const auto& c : cases)
        EXPECT_NEAR(foldQuarterTurn(c.in), c.out, 1e-12) << c.in;
}

TEST(RegionMeasure, AngleChoiceAndSnapToPrincipalAxis) {
    // Only elongation and angle are set; the other fields keep their defaults.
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
    // The cases bracket the rules: with edge votes an axis is trusted at elongation 1.2 but not
    // 1.1, and it wins only within 4° of the edge angle after folding, so 0.70 − π/2 + 0.02 snaps
    // to 0.72; without edge votes 1.3 takes the axis while 1.2 falls back to 0.
    for (const auto& c : cases)
        EXPECT_NEAR(regionAngle(c.hasEdge, c.edge, c.axes), c.expected, 1e-12) << c.why;
}

} // namespace
} // namespace panefill

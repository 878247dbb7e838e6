// Counts heap allocations around WindowFinder::update.
#include "allocation_counter.h"
#include "coverage_painter.h"
#include "windows/window_finder.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace panefill {
namespace {

// Twelve windows, some turned, some in perspective, shifted right by shift cells.
CoverageGrid twelveWindows(int shift) {
    const GridGeometry geometry = GridGeometry::of(256, 144, 1920, 1080);
    CoverageGrid grid = testing::emptyGrid(256, 144);
    // The shift is given in grid cells and turned into pixels with the cell width, so
    // twelveWindows(1) moves every window one cell right of twelveWindows(0).
    const double dx = shift * geometry.cellW;
    for (int i = 0; i < 12; ++i) {
        // Four columns 440 px apart and three rows 360 px apart; window 5, for example, sits at
        // (640 + dx, 530).
        const double cx = 200 + (i % 4) * 440 + dx;
        const double cy = 170 + (i / 4) * 360;
        // Windows 2, 5, 8 and 11 are irregular quadrilaterals; the rest are rectangles turned by 0
        // or 0.15 radians.
        if (i % 3 == 2)
            testing::paintPolygon(grid, geometry,
                                  {{cx - 120, cy - 90},
                                   {cx + 140, cy - 110},
                                   {cx + 150, cy + 120},
                                   {cx - 130, cy + 95}});
        else
            testing::paintPolygon(grid, geometry,
                                  testing::rotatedRect(cx, cy, 300, 200, 0.15 * (i % 3)));
    }
    return grid;
}

long allocationsDuring(WindowFinder& finder, const CoverageGrid& grid, uint64_t frame) {
    // Counting is on only around update, so setup done by the test is not counted; the result is
    // the counter's difference across the call.
    testsupport::countAllocationsOnThisThread(true);
    const long before = testsupport::allocationCount();
    finder.update(grid, 1920, 1080, WindowSettings{}, false, frame);
    const long during = testsupport::allocationCount() - before;
    testsupport::countAllocationsOnThisThread(false);
    return during;
}

TEST(WindowsAllocation, UnchangedGridAllocatesNothingAfterWarmUp) {
    const CoverageGrid grid = twelveWindows(0);
    WindowFinder finder;
    // The first update may allocate to size its buffers; its count is discarded.
    allocationsDuring(finder, grid, 1);
    for (uint64_t frame = 2; frame < 50; ++frame)
        EXPECT_EQ(allocationsDuring(finder, grid, frame), 0) << "frame " << frame;
}

TEST(WindowsAllocation, AlternatingGridsOfOneSizeAllocateNothingAfterWarmUp) {
    const CoverageGrid grids[2] = {twelveWindows(0), twelveWindows(1)};
    WindowFinder finder;
    long warmUp = 0;
    // frame % 2 alternates grids[1] and grids[0], so each grid is seen twice before anything is
    // measured.
    for (uint64_t frame = 1; frame <= 4; ++frame)
        warmUp += allocationsDuring(finder, grids[frame % 2], frame);
    long steady = 0;
    for (uint64_t frame = 5; frame < 50; ++frame)
        steady += allocationsDuring(finder, grids[frame % 2], frame);
    std::printf("allocations: %ld during 4 warm-up frames, %ld in 45 changing frames\n", warmUp,
                steady);
    // Twelve kept regions show each frame did real work, so a zero count does not come from an
    // empty result.
    EXPECT_EQ(finder.keptRegions().size(), 12u);
    EXPECT_EQ(steady, 0);
}

} // namespace
} // namespace panefill

/*
 * Checks how window cells are found and grouped. updateWindowMask turns a coverage grid into a
 * mask, labelRegions splits the mask into 4-connected regions numbered in discovery order, and
 * selectRegions keeps those that pass the size and border rules. The label helper runs these three
 * steps in that order on fresh buffers. Grids are drawn from text or filled blocks, with columns
 * counted from the left and rows from the top, while cell indices count rows from the bottom.
 */
#include "coverage_painter.h"
#include "windows/label_regions.h"
#include "windows/window_mask.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace panefill {
namespace {

using testing::emptyGrid;
using testing::fillBlock;
using testing::gridFromText;

// Holds every output and scratch buffer of one labelling pass, so a test can inspect the mask, the
// cell-to-region map, all regions and the kept indices together.
struct Labelled {
    std::vector<uint8_t> mask;
    std::vector<int32_t> cellRegion;
    std::vector<WindowRegion> regions;
    std::vector<int32_t> kept;
    LabelScratch scratch;
};

// minArea 0 and edgeWindows false are the defaults the tests start from; even then the tests below
// expect a region to need at least three cells.
Labelled label(const CoverageGrid& grid, float minArea = 0, bool edgeWindows = false) {
    Labelled l;
    updateWindowMask(grid, l.mask);
    labelRegions(l.mask, grid.width, grid.height, l.cellRegion, l.regions, l.scratch);
    selectRegions(l.regions, grid.cells(), minArea, edgeWindows, l.kept);
    return l;
}

// Converts the painter's top-counted row to a cell index, whose rows count from the bottom: on an
// 8-row, 10-wide grid, (2, 6) gives (8 − 1 − 6) × 10 + 2 = 12.
int cellAt(const CoverageGrid& grid, int col, int top) {
    return (grid.height - 1 - top) * grid.width + col;
}

// Hand-checked: a 2 × 2 block, a diagonal pair that touches only at a corner, a ring of 8 around
// a hole, and an L touching the right border.
TEST(Labelling, HandCheckedGridFindsFourConnectedRegions) {
    const CoverageGrid grid = gridFromText({
        "..........",
        ".##....#..",
        ".##...#..#",
        "......+.##",
        "..###.....",
        "..#.#.....",
        "..###.....",
        "..........",
    });
    const Labelled l = label(grid);
    // Regions are numbered by their first cell in index order, and row 0 is the bottom row.
    ASSERT_EQ(l.regions.size(), 5u);
    // Listed in expected discovery order: the ring's first cell is index 12, the '+' cell 46, the
    // L 48, the block 51 and the lone cell 67.
    const struct {
        int col, top, area;
        bool edge;
    } expected[] = {
        {2, 6, 8, false}, // the ring, found first from the bottom
        {6, 3, 2, false}, // '+' at 128 is window, joined to the cell above it
        {8, 3, 3, true},  // the L on the right border
        {1, 2, 4, false}, // the block
        {7, 1, 1, false}, // the cell touching (6, 2) only at a corner
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        // The region number must equal the position in this table, which checks the numbering rule
        // and not only the grouping.
        EXPECT_EQ(l.cellRegion[cellAt(grid, e.col, e.top)], int(i)) << "discovery order";
        const int r = l.cellRegion[cellAt(grid, e.col, e.top)];
        ASSERT_GE(r, 0) << "cell " << e.col << "," << e.top;
        EXPECT_EQ(l.regions[r].area, e.area) << "cell " << e.col << "," << e.top;
        EXPECT_EQ(l.regions[r].touchesEdge, e.edge) << "cell " << e.col << "," << e.top;
    }
    // (3, 5) is enclosed on all four sides but is 0, so it stays at −1 instead of being filled
    // into the ring.
    EXPECT_EQ(l.cellRegion[cellAt(grid, 3, 5)], -1) << "the hole of the ring is no window";
    int total = 0;
    for (const WindowRegion& r : l.regions)
        total += int(r.cells.size());
    // The five areas add to 18 window cells, each counted once.
    EXPECT_EQ(total, 8 + 2 + 3 + 4 + 1) << "every window cell in exactly one region";
    for (const WindowRegion& r : l.regions) {
        EXPECT_TRUE(std::is_sorted(r.cells.begin(), r.cells.end())) << "cells in index order";
        // &r − l.regions.data() is the region's own index, so every listed cell must map back to
        // it.
        for (const int32_t c : r.cells)
            EXPECT_EQ(l.cellRegion[c], &r - l.regions.data());
    }
}

TEST(Labelling, CellsTouchingAtACornerAreTwoRegions) {
    // (1, 1) and (2, 2) share only a corner; diagonal neighbours do not join, so labelling is
    // 4-connected.
    const CoverageGrid grid = gridFromText({"....", ".#..", "..#.", "...."});
    const Labelled l = label(grid);
    ASSERT_EQ(l.regions.size(), 2u);
    EXPECT_NE(l.cellRegion[cellAt(grid, 1, 1)], l.cellRegion[cellAt(grid, 2, 2)]);
    EXPECT_EQ(l.regions[0].area, 1);
    EXPECT_EQ(l.regions[1].area, 1);
}

TEST(Labelling, WindowThresholdIsTheTopBit) {
    const struct {
        uint8_t byte;
        bool window;
    } cases[] = {{0, false}, {127, false}, {128, true}, {200, true}, {255, true}};
    for (const auto& c : cases) {
        CoverageGrid grid = emptyGrid(3, 3);
        // Byte 4 is the centre of a 3 × 3 grid, so the cell never touches the border.
        grid.bytes[4] = c.byte;
        const Labelled l = label(grid);
        EXPECT_EQ(l.regions.size(), c.window ? 1u : 0u) << "byte " << int(c.byte);
    }
}

TEST(Labelling, MinimumAreaNeedsThreeCellsAndTheShareOfTheGrid) {
    const struct {
        int gridW, gridH;
        float minArea;
        int cells;
        bool kept;
    } cases[] = {
        {16, 16, 0.0f, 3, true},
        {16, 16, 0.0f, 2, false},
        {256, 144, 0.01f, 369, true}, // 0.01 × 36,864 = 368.64 cells
        {256, 144, 0.01f, 368, false},
    };
    for (const auto& c : cases) {
        CoverageGrid grid = emptyGrid(c.gridW, c.gridH);
        // A row-by-row block away from the border, 20 cells wide.
        for (int i = 0; i < c.cells; ++i)
            testing::setCell(grid, 2 + i % 20, 2 + i / 20, 255);
        // The region is always labelled; only selectRegions decides, so regions has one entry even
        // when kept is empty.
        const Labelled l = label(grid, c.minArea);
        ASSERT_EQ(l.regions.size(), 1u);
        EXPECT_EQ(l.kept.size(), c.kept ? 1u : 0u)
            << c.cells << " cells with Min Area " << c.minArea << " on " << c.gridW << "x"
            << c.gridH;
    }
}

TEST(Labelling, RegionOverNinetyFivePercentOfTheGridIsDropped) {
    // 20 × 20 = 400 cells: 95 % is 380.
    for (const int holes : {19, 20, 21}) {
        CoverageGrid grid = emptyGrid(20, 20);
        fillBlock(grid, 0, 0, 20, 20);
        for (int i = 0; i < holes; ++i)
            testing::setCell(grid, i, 19, 0);
        // The filled grid touches every border, so edgeWindows must be true for the 95 % rule to
        // be the only one deciding.
        const Labelled l = label(grid, 0, true);
        ASSERT_EQ(l.regions.size(), 1u);
        EXPECT_EQ(l.kept.size(), 400 - holes <= 380 ? 1u : 0u) << 400 - holes << " cells";
    }
}

TEST(Labelling, BorderRegionsNeedEdgeWindows) {
    CoverageGrid grid = emptyGrid(12, 8);
    fillBlock(grid, 0, 2, 3, 3); // touches column 0
    fillBlock(grid, 6, 2, 3, 3); // inside
    EXPECT_EQ(label(grid, 0, false).kept.size(), 1u);
    EXPECT_EQ(label(grid, 0, true).kept.size(), 2u);
    // One cell each on the right column, the top row and the bottom row, so every border is
    // reported, not only column 0.
    for (const auto& [col, top] : {std::pair{11, 3}, {5, 0}, {5, 7}}) {
        CoverageGrid g = emptyGrid(12, 8);
        testing::setCell(g, col, top, 255);
        const Labelled l = label(g);
        ASSERT_EQ(l.regions.size(), 1u);
        EXPECT_TRUE(l.regions[0].touchesEdge) << col << "," << top;
    }
}

TEST(Labelling, FortyRegionsKeepTheThirtyTwoLargest) {
    CoverageGrid grid = emptyGrid(100, 100);
    // Region i is a horizontal bar of 3 + i cells on its own row.
    for (int i = 0; i < 40; ++i)
        fillBlock(grid, 2, 2 + 2 * i, 3 + i, 1);
    const Labelled l = label(grid);
    ASSERT_EQ(l.regions.size(), 40u);
    ASSERT_EQ(l.kept.size(), 32u);
    // kept is ordered largest first: rank 0 is the 42-cell bar, rank 31 the 11-cell bar, and the
    // eight bars of 3 to 10 cells are dropped.
    for (size_t i = 0; i < l.kept.size(); ++i)
        EXPECT_EQ(l.regions[l.kept[i]].area, 42 - int(i)) << "rank " << i;
}

TEST(Labelling, MaskReportsTheShareOfCellsThatChanged) {
    CoverageGrid grid = emptyGrid(10, 10);
    std::vector<uint8_t> mask;
    // An empty mask compared with an empty grid gives 0 on the first call.
    EXPECT_EQ(updateWindowMask(grid, mask), 0.0) << "first extraction";
    fillBlock(grid, 0, 0, 5, 3);
    // 5 × 3 = 15 of 100 cells switched to window.
    EXPECT_DOUBLE_EQ(updateWindowMask(grid, mask), 0.15);
    EXPECT_EQ(updateWindowMask(grid, mask), 0.0);
    // Only the 5 cells of the first filled row change, and 127 is below the window threshold.
    fillBlock(grid, 0, 0, 5, 1, 127);
    EXPECT_DOUBLE_EQ(updateWindowMask(grid, mask), 0.05) << "255 -> 127 leaves the window";
}

} // namespace
} // namespace panefill

#include "windows/analysis_grid.h"

#include <gtest/gtest.h>

namespace panefill {
namespace {

struct GridCase {
    uint32_t w, h;
    bool highDetail;
    int gridW, gridH;
};

class GridSizingTable : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridSizingTable, ColumnsAndRowsFollowTheOutput) {
    const GridCase c = GetParam();
    const AnalysisGrid g = analysisGridFor(c.w, c.h, c.highDetail);
    EXPECT_EQ(g.gridW, c.gridW) << c.w << " x " << c.h;
    EXPECT_EQ(g.gridH, c.gridH) << c.w << " x " << c.h;
    EXPECT_EQ(g.outW, int(c.w));
    EXPECT_EQ(g.outH, int(c.h));
}

INSTANTIATE_TEST_SUITE_P(
    GridSizingOutputs, GridSizingTable,
    ::testing::Values(GridCase{1920, 1080, false, 256, 144}, GridCase{1920, 1080, true, 480, 270},
                      GridCase{1080, 1920, false, 256, 455}, GridCase{1080, 1920, true, 480, 853},
                      GridCase{320, 180, false, 256, 144},
                      // 256 times wider than high: never fewer than 9 rows.
                      GridCase{25600, 100, false, 256, 9},
                      // 10 times higher than wide: 2560 rows are cut to 960.
                      GridCase{100, 1000, false, 256, 960}, GridCase{100, 1000, true, 480, 960}));

// Rows are gridW × outH ÷ outW rounded half away from zero, then limited to 9..960.
TEST(GridSizing, RowsRoundHalfAwayAndClampAtBothEnds) {
    EXPECT_EQ(analysisGridFor(512, 1, false).gridH, 9);     // 0.5 rounds to 1, limited to 9
    EXPECT_EQ(analysisGridFor(512, 17, false).gridH, 9);    // 8.5 rounds to 9
    EXPECT_EQ(analysisGridFor(512, 15, false).gridH, 9);    // 7.5 rounds to 8, limited to 9
    EXPECT_EQ(analysisGridFor(256, 10, false).gridH, 10);   // 10 stays 10
    EXPECT_EQ(analysisGridFor(256, 959, false).gridH, 959); // 959 stays 959
    EXPECT_EQ(analysisGridFor(256, 961, false).gridH, 960); // 961 becomes 960
    EXPECT_EQ(analysisGridFor(512, 21, false).gridH, 11);   // 10.5 rounds up to 11
}

TEST(GridSizing, EmptyViewportCountsAsOnePixel) {
    const AnalysisGrid g = analysisGridFor(0, 0, false);
    EXPECT_EQ(g.outW, 1);
    EXPECT_EQ(g.outH, 1);
    EXPECT_EQ(g.gridW, 256);
    EXPECT_EQ(g.gridH, 256);
    EXPECT_EQ(analysisGridFor(1920, 0, false).gridH, 9);
}

TEST(GridSizing, OutputSizeIsPartOfTheIdentity) {
    // 1920 × 1080 and 1280 × 720 share the 256 × 144 grid but are different outputs, so a
    // resize between them must still reset the analysis.
    const AnalysisGrid a = analysisGridFor(1920, 1080, false);
    const AnalysisGrid b = analysisGridFor(1280, 720, false);
    EXPECT_EQ(a.gridH, b.gridH);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, analysisGridFor(1920, 1080, false));
}

} // namespace
} // namespace panefill

/*
 * Exercises WindowFinder::update end to end on coverage grids built with fillBlock and
 * paintPolygon. Each test calls update with a grid, the output size in pixels, the settings and a
 * frame number. It then reads back slots, regions, kept regions, the per-cell region index, the
 * region-to-slot map and the label grid. The checks cover window numbering, agreement of labels
 * with cellRegion and slotOfRegion, skipped extraction on an unchanged thresholded grid, change
 * fractions, reset, quadrilateral following, hostile grids and a change of grid shape.
 */
#include "coverage_painter.h"
#include "windows/window_finder.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace panefill {
namespace {

using testing::emptyGrid;
using testing::fillBlock;

// minArea 0 keeps even the small blocks these tests paint, and follow3D off keeps windows flat.
WindowSettings flatSettings() {
    WindowSettings s;
    s.minArea = 0;
    s.follow3D = false;
    return s;
}

// active is summed as 0 or 1 per slot.
int activeCount(const WindowFinder& finder) {
    int n = 0;
    for (const WindowTrack& s : finder.slots())
        n += s.active;
    return n;
}

TEST(Windows, FindsNumbersAndLabelsWindows) {
    CoverageGrid grid = emptyGrid(64, 36);
    // fillBlock takes column, row, width and height, with rows counted from the bottom, while
    // labels index from the top row; hence 36 - 1 - row in the checks below.
    fillBlock(grid, 40, 4, 10, 6);  // top right
    fillBlock(grid, 5, 5, 12, 8);   // top left
    fillBlock(grid, 20, 22, 16, 8); // bottom
    WindowFinder finder;
    finder.update(grid, 640, 360, flatSettings(), false, 1);
    ASSERT_EQ(activeCount(finder), 3);
    // 640 px over 64 cells is 10 px per cell; columns 5 to 16 have their middle at cell 11, so x =
    // 110. Likewise 45 × 10 = 450 and 28 × 10 = 280.
    EXPECT_DOUBLE_EQ(finder.slots()[0].centre[0], 110.0) << "top left first";
    EXPECT_DOUBLE_EQ(finder.slots()[1].centre[0], 450.0);
    EXPECT_DOUBLE_EQ(finder.slots()[2].centre[0], 280.0);
    const LabelGrid& labels = finder.labels();
    ASSERT_EQ(labels.size(), grid.bytes.size());
    // Every cell's label must be its region's slot plus one, and 0 for a cell in no region.
    for (size_t i = 0; i < labels.size(); ++i) {
        const int32_t r = finder.cellRegion()[i];
        const int expected = r >= 0 ? finder.slotOfRegion()[r] + 1 : 0;
        ASSERT_EQ(labels[i], expected) << "cell " << i;
    }
    // The label of a top-left cell of each window, counted from the top row.
    EXPECT_EQ(labels[(36 - 1 - 5) * 64 + 5], 1);
    EXPECT_EQ(labels[(36 - 1 - 4) * 64 + 40], 2);
    EXPECT_EQ(labels[(36 - 1 - 22) * 64 + 20], 3);
}

TEST(Windows, NoWindowGivesNoRegionsAndZeroLabels) {
    CoverageGrid grid = emptyGrid(32, 18);
    // Fill value 127 stays below the window threshold, so no cell counts as window.
    fillBlock(grid, 2, 2, 10, 10, 127);
    WindowFinder finder;
    finder.update(grid, 320, 180, WindowSettings{}, false, 1);
    EXPECT_TRUE(finder.regions().empty());
    EXPECT_TRUE(finder.keptRegions().empty());
    ASSERT_EQ(finder.labels().size(), grid.bytes.size());
    for (const uint8_t l : finder.labels())
        ASSERT_EQ(l, 0);
}

TEST(Windows, UnchangedGridSkipsExtractionAndMinAreaReextracts) {
    CoverageGrid grid = emptyGrid(64, 36);
    fillBlock(grid, 5, 5, 12, 8);
    fillBlock(grid, 40, 20, 3, 3);
    WindowFinder finder;
    WindowSettings s = flatSettings();
    finder.update(grid, 640, 360, s, false, 1);
    // The cells buffer and centroid are kept so a later frame can show that the region records
    // were not rebuilt.
    const int32_t* cells = finder.regions()[0].cells.data();
    const double centroid = finder.regions()[0].centroid[0];
    ASSERT_EQ(finder.keptRegions().size(), 2u);

    // Value 100 is under the threshold, so the thresholded grid is unchanged.
    fillBlock(grid, 30, 30, 1, 1, 100); // a change that stays below the window threshold
    finder.update(grid, 640, 360, s, false, 2);
    EXPECT_EQ(finder.changeFraction(), 0.0) << "no cell changed its window state";
    EXPECT_NE(finder.regions()[0].cells.data(), nullptr);

    finder.update(grid, 640, 360, s, false, 3);
    EXPECT_EQ(finder.changeFraction(), 0.0);
    // Same buffer address on frame 3 shows extraction was skipped for an unchanged grid.
    EXPECT_EQ(finder.regions()[0].cells.data(), cells) << "records kept as they were";
    EXPECT_EQ(finder.regions()[0].centroid[0], centroid);
    EXPECT_EQ(finder.slots()[0].lastFrame, 3u) << "tracking still runs";

    // 0.005 × 2304 cells = 11.52; the 3 × 3 block has 9 cells, so the new minArea drops it even
    // though the grid did not change.
    s.minArea = 0.005f; // 11.52 cells: the 3 × 3 block no longer passes
    finder.update(grid, 640, 360, s, false, 4);
    EXPECT_EQ(finder.keptRegions().size(), 1u);

    // 64 × 9 = 576 cells; the 12 × 8 block at rows 5 to 12 overlaps rows 5 to 8 in 4 × 12 = 48
    // cells, so (576 − 48) / 2304 ≈ 0.229 of the cells change state.
    fillBlock(grid, 0, 0, 64, 9); // a quarter of the grid, 48 cells of it window already
    finder.update(grid, 640, 360, s, false, 5);
    EXPECT_DOUBLE_EQ(finder.changeFraction(), (576.0 - 48) / 2304);
}

TEST(Windows, ResetEmptiesSlotsAndTheNextUpdateReportsNoChange) {
    CoverageGrid grid = emptyGrid(64, 36);
    fillBlock(grid, 5, 5, 12, 8);
    WindowFinder finder;
    finder.update(grid, 640, 360, flatSettings(), false, 1);
    ASSERT_EQ(activeCount(finder), 1);
    finder.reset();
    EXPECT_EQ(activeCount(finder), 0);
    EXPECT_TRUE(finder.regions().empty());
    fillBlock(grid, 30, 5, 30, 30);
    // The first update after reset reports no change although a new block appeared; the old block
    // and the new one both become fresh windows.
    finder.update(grid, 640, 360, flatSettings(), false, 2);
    EXPECT_EQ(finder.changeFraction(), 0.0);
    EXPECT_EQ(activeCount(finder), 2);
}

TEST(Windows, PerspectiveWindowIsFollowedAsAQuadrilateral) {
    // 128 × 72 cells over 1280 × 720 px gives 10 px per cell.
    const GridGeometry geometry = GridGeometry::of(128, 72, 1280, 720);
    CoverageGrid grid = emptyGrid(128, 72);
    testing::paintPolygon(grid, geometry, {{400, 200}, {800, 240}, {820, 520}, {380, 560}});
    testing::paintPolygon(grid, geometry, testing::rotatedRect(1050, 300, 200, 100, 0.0));
    WindowFinder finder;
    finder.update(grid, 1280, 720, WindowSettings{}, false, 1);
    ASSERT_EQ(activeCount(finder), 2);
    // The box lies higher and is numbered first.
    const WindowTrack& slant = finder.slots()[1];
    EXPECT_TRUE(slant.quadTracked);
    EXPECT_EQ(slant.perspective, 1.0) << "corners several cells off the box";
    const WindowTrack& flat = finder.slots()[0];
    EXPECT_TRUE(flat.quadTracked);
    EXPECT_EQ(flat.perspective, 0.0) << "corners on the box";

    WindowSettings noRotation;
    noRotation.followRotation = false;
    // Only followRotation is turned off here; every other setting keeps its default.
    finder.update(grid, 1280, 720, noRotation, false, 2);
    EXPECT_FALSE(finder.regions()[finder.slots()[1].region].hasQuad)
        << "3D Follow needs Follow Rotation";
}

// Nasty grids under every combination of settings: never a crash, never NaN geometry, never more
// than twelve slots, labels only on cells of labelled regions.
TEST(Windows, BadInputsStaySane) {
    // Each case builds its grid from a function of column and row, so shapes scale with the given
    // size.
    const struct {
        const char* name;
        int width, height;
        std::function<uint8_t(int col, int row)> byte;
    } grids[] = {
        {"all window", 256, 144, [](int, int) { return uint8_t(255); }},
        {"no window", 256, 144, [](int, int) { return uint8_t(0); }},
        {"chessboard", 256, 144, [](int c, int r) { return uint8_t((c + r) % 2 ? 255 : 0); }},
        {"2x2 chessboard", 256, 144,
         [](int c, int r) { return uint8_t((c / 2 + r / 2) % 2 * 255); }},
        {"one cell high", 256, 1, [](int c, int) { return uint8_t(c % 7 < 4 ? 200 : 0); }},
        {"one cell wide", 1, 144, [](int, int r) { return uint8_t(r % 5 < 3 ? 200 : 0); }},
        {"one cell", 1, 1, [](int, int) { return uint8_t(255); }},
        {"border frame", 64, 36,
         [](int c, int r) { return uint8_t(c == 0 || r == 0 || c == 63 || r == 35 ? 255 : 0); }},
        {"blocks on every border", 64, 36,
         [](int c, int r) {
             return uint8_t(
                 ((c < 5 || c > 58) && r % 9 < 5) || ((r < 4 || r > 31) && c % 11 < 6) ? 255 : 0);
         }},
        {"line of cells", 64, 36,
         [](int c, int r) { return uint8_t(r == 17 && c > 5 && c < 50 ? 255 : 0); }},
        {"column of cells", 64, 36,
         [](int c, int r) { return uint8_t(c == 9 && r > 3 ? 255 : 0); }},
        {"diagonal", 64, 36, [](int c, int r) { return uint8_t(c == r + 10 ? 255 : 0); }},
        {"thick diagonal", 64, 36,
         [](int c, int r) { return uint8_t(c == r + 10 || c == r + 11 ? 255 : 0); }},
        {"stripes", 64, 36, [](int, int r) { return uint8_t(r % 3 ? 255 : 0); }},
        {"many small", 256, 144,
         [](int c, int r) { return uint8_t(c % 4 < 2 && r % 4 < 2 ? 255 : 0); }},
        {"gradient", 256, 144, [](int c, int r) { return uint8_t((c * 7 + r * 13) % 256); }},
        {"half-cover", 64, 36,
         [](int c, int r) { return uint8_t(c > 10 && c < 40 && r > 5 && r < 30 ? 128 : 0); }},
    };
    for (const auto& g : grids) {
        CoverageGrid grid = emptyGrid(g.width, g.height);
        for (int r = 0; r < g.height; ++r)
            for (int c = 0; c < g.width; ++c)
                grid.bytes[size_t(r) * g.width + c] = g.byte(c, r);
        // Bit 0 sets edgeWindows, bit 1 follow3D and bit 2 picks Stability 0 instead of 0.9,
        // giving all eight combinations.
        for (int variant = 0; variant < 8; ++variant) {
            WindowSettings s;
            s.minArea = 0;
            s.edgeWindows = variant & 1;
            s.follow3D = variant & 2;
            s.stability = variant & 4 ? 0.0f : 0.9f;
            WindowFinder finder;
            // Three frames make the second and third updates match existing slots, so the
            // filtering paths run and not only slot creation.
            for (uint64_t frame = 1; frame <= 3; ++frame)
                finder.update(grid, 1920, 1080, s, false, frame);
            const std::string what = std::string(g.name) + " variant " + std::to_string(variant);
            ASSERT_LE(activeCount(finder), 12) << what;
            for (const WindowTrack& slot : finder.slots()) {
                // Only a sample of the corner coordinates is checked.
                const double values[] = {slot.centre[0],     slot.centre[1],   slot.velocity[0],
                                         slot.velocity[1],   slot.angle,       slot.halfSize[0],
                                         slot.halfSize[1],   slot.perspective, slot.corners[0][0],
                                         slot.corners[2][1], slot.faceSize[0], slot.angleRate};
                for (const double v : values)
                    ASSERT_TRUE(std::isfinite(v)) << what;
            }
            for (size_t i = 0; i < finder.labels().size(); ++i) {
                const uint8_t label = finder.labels()[i];
                // Labels are slot + 1, so twelve slots bound them at 12.
                ASSERT_LE(label, 12) << what;
                if (label) {
                    ASSERT_GE(finder.cellRegion()[i], 0) << what;
                }
            }
        }
    }
}

TEST(Windows, GridOfOtherDimensionsStartsOver) {
    CoverageGrid grid = emptyGrid(64, 36);
    fillBlock(grid, 5, 5, 12, 8);
    WindowFinder finder;
    finder.update(grid, 640, 360, flatSettings(), false, 1);
    // Same 2304 cells but transposed; the finder does not compare it with the old grid, reporting
    // no change as after a reset.
    CoverageGrid other = emptyGrid(36, 64); // same cell count, other shape
    fillBlock(other, 5, 5, 12, 8);
    finder.update(other, 640, 360, flatSettings(), false, 2);
    EXPECT_EQ(finder.changeFraction(), 0.0);
    EXPECT_EQ(finder.slots()[0].lastFrame, 2u) << "a new window, not the old one followed";
    EXPECT_EQ(finder.labels().size(), other.bytes.size());
}

} // namespace
} // namespace panefill

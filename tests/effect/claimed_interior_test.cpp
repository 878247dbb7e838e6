#include "claimed_interior.h"
#include "largest_block.h"

#include <gtest/gtest.h>
#include <vector>

namespace panefill {
namespace {

// A 100 × 60 output over a 10 × 6 grid of 10-pixel cells; slot 2 is an upright box around
// (50, 30), and the cells of columns 2..7, rows 1..4 carry its number.
struct Scene {
    int w = 100, h = 60, gridW = 10, gridH = 6;
    double cx = 50, cy = 30, halfW = 35, halfH = 25;
    std::vector<uint8_t> labels;
    SlotUniforms slots;

    Scene() : labels(size_t(gridW) * gridH, 0) {
        for (int row = 1; row <= 4; ++row) {
            for (int col = 2; col <= 7; ++col)
                label(col, row) = 3;
        }
    }
    uint8_t& label(int col, int row) { return labels[size_t(row) * gridW + col]; }
    PixelRect claimed(const PixelRect& band, bool columns = true) {
        slots.c[2] = {float(cx), float(cy), 1, 0};
        slots.e[2] = {float(halfW), float(halfH), 1, 0};
        const std::array<float, 4> out{float(w), float(h), 1, float(w) / gridW};
        return claimedPart(slots, 2, out, {labels.data(), gridW, gridH}, band, columns);
    }
};

void expectRect(const PixelRect& r, const PixelRect& expected) {
    EXPECT_EQ(r.x0, expected.x0);
    EXPECT_EQ(r.y0, expected.y0);
    EXPECT_EQ(r.x1, expected.x1);
    EXPECT_EQ(r.y1, expected.y1);
}

TEST(ClaimedPart, TheLargestBlockOfLabelledCellsInTheBand) {
    Scene scene;
    expectRect(scene.claimed({40, 0, 60, 60}), {40, 10, 60, 50});
    // Band borders inside cells: the cells under its pixel centres decide, the band's own
    // columns are kept.
    expectRect(scene.claimed({45, 3, 55, 57}), {45, 10, 55, 50});
    // Rows across: the same cells seen from the other axis.
    expectRect(scene.claimed({0, 20, 100, 40}, false), {20, 20, 80, 40});
    // A band that reaches beyond the labelled cells across keeps to them.
    expectRect(scene.claimed({15, 0, 45, 60}), {20, 10, 45, 50});
    expectRect(scene.claimed({0, 5, 100, 55}, false), {20, 10, 80, 50});
}

TEST(ClaimedPart, TakesTheLongestRunOfCellsThatHold) {
    Scene scene;
    scene.label(5, 2) = 7; // another window's number breaks the run
    expectRect(scene.claimed({40, 0, 60, 60}), {40, 30, 60, 50});
    scene.label(4, 3) = 0; // only row 4 still holds
    scene.label(4, 1) = 0;
    expectRect(scene.claimed({40, 0, 60, 60}), {40, 40, 60, 50});
}

TEST(ClaimedPart, KeepsToCellsWellInsideTheBox) {
    Scene scene;
    // The claim's box reaches 12 + 0.35 · 10 + 1 = 16.5 pixels from the centre; cells must lie
    // a pixel inside it, so rows 2 and 3 (20..40) remain.
    scene.halfH = 12;
    expectRect(scene.claimed({40, 0, 60, 60}), {40, 20, 60, 40});
    scene.halfH = 0.5; // no cell fits
    expectRect(scene.claimed({40, 0, 60, 60}), {});
}

TEST(ClaimedPart, APixelCentreOnACellBorderNeedsBothCells) {
    // 1.5-pixel cells: the centre of pixel 4 lies on the border of cells 2 and 3.
    Scene scene;
    scene.w = 15;
    scene.h = 9;
    scene.cx = 7.5;
    scene.cy = 4.5;
    std::vector<uint8_t> labels(size_t(scene.gridW) * scene.gridH, 3);
    for (int row = 0; row < scene.gridH; ++row)
        labels[size_t(row) * scene.gridW + 2] = 0;
    scene.labels = labels;
    scene.halfW = 30;
    scene.halfH = 30;
    expectRect(scene.claimed({5, 0, 9, 9}), {5, 0, 9, 9});
    expectRect(scene.claimed({4, 0, 9, 9}), {5, 0, 9, 9});
    expectRect(scene.claimed({0, 3, 9, 9}, false), {5, 3, 9, 9});
}

TEST(ClaimedPart, NothingWithoutUsableLabels) {
    Scene scene;
    SlotUniforms slots;
    slots.c[2] = {50, 30, 1, 0};
    slots.e[2] = {35, 25, 1, 0};
    const std::array<float, 4> out{100, 60, 1, 10};
    expectRect(claimedPart(slots, 2, out, {}, {40, 0, 60, 60}, true), {});
    expectRect(
        claimedPart(slots, 2, {0, 0, 1, 10}, {scene.labels.data(), 10, 6}, {40, 0, 60, 60}, true),
        {});
}

TEST(ClaimsNothing, OnlyWhereNoCellInTheSearchNamesADrawnSlot) {
    Scene scene;
    scene.slots.e[2] = {35, 25, 1, 0};
    const std::array<float, 4> out{100, 60, 1, 10};
    const LabelView labels{scene.labels.data(), scene.gridW, scene.gridH};
    // Column 1 is a neighbour of columns 0..2, so its pixels reach the labels of column 2.
    EXPECT_TRUE(claimsNothing(scene.slots, out, labels, {0, 0, 10, 60}));
    EXPECT_FALSE(claimsNothing(scene.slots, out, labels, {0, 0, 11, 60}));
    // Row 5's pixels reach the labels of row 4; column 9's reach column 8, which has none.
    EXPECT_FALSE(claimsNothing(scene.slots, out, labels, {0, 55, 100, 60}));
    EXPECT_TRUE(claimsNothing(scene.slots, out, labels, {90, 0, 100, 60}));
    // Numbers out of range and of slots not drawn claim nothing.
    scene.label(0, 0) = 13;
    scene.label(0, 1) = 6;
    EXPECT_TRUE(claimsNothing(scene.slots, out, labels, {0, 0, 10, 60}));
    scene.slots.e[5][2] = 1;
    EXPECT_FALSE(claimsNothing(scene.slots, out, labels, {0, 0, 10, 60}));
    EXPECT_FALSE(claimsNothing(scene.slots, out, {}, {0, 0, 10, 60}));
}

TEST(ClaimsNothing, TheNeighboursLieACellWidthAwayAlongBothAxes) {
    // Cells 10 pixels wide and 20 high: the search looks 10 pixels up and down, half a cell.
    std::vector<uint8_t> bytes(30, 0);
    for (int col = 0; col < 10; ++col)
        bytes[size_t(2) * 10 + col] = 3;
    SlotUniforms slots;
    slots.e[2] = {35, 25, 1, 0};
    const std::array<float, 4> out{100, 60, 1, 10};
    EXPECT_TRUE(claimsNothing(slots, out, {bytes.data(), 10, 3}, {0, 0, 100, 30}));
    EXPECT_FALSE(claimsNothing(slots, out, {bytes.data(), 10, 3}, {0, 0, 100, 31}));
}

TEST(LargestBlock, UnderAHistogram) {
    struct Case {
        const char* what;
        std::vector<int> bars;
        Block block;
    };
    const Case cases[] = {
        {"no bars", {}, {}},
        {"all empty", {0, 0, 0}, {}},
        {"one bar", {4}, {4, 0, 1, 4}},
        {"a plateau beats a peak", {1, 3, 3, 3, 1, 9}, {9, 1, 4, 3}},
        {"a peak beats a plateau", {1, 2, 2, 1, 9}, {9, 4, 5, 9}},
        {"the whole width under the lowest bar", {2, 5, 4, 3, 6}, {12, 1, 5, 3}},
        {"as many cells: the wider", {6, 0, 2, 2, 2}, {6, 2, 5, 2}},
        {"as many cells and as wide: the first", {3, 3, 0, 2, 2, 2, 0, 6}, {6, 3, 6, 2}},
        {"a gap splits", {5, 5, 0, 5, 5, 5}, {15, 3, 6, 5}},
    };
    for (const Case& c : cases) {
        std::vector<int> stack(c.bars.size() + 1);
        const Block b = largestBlock(c.bars.data(), int(c.bars.size()), stack.data());
        EXPECT_EQ(b.cells, c.block.cells) << c.what;
        EXPECT_EQ(b.k0, c.block.k0) << c.what;
        EXPECT_EQ(b.k1, c.block.k1) << c.what;
        EXPECT_EQ(b.height, c.block.height) << c.what;
    }
}

} // namespace
} // namespace panefill

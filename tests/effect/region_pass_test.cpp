// The region pass against the CPU's extraction on the same coverage bytes: the same kept regions
// in the same order, with the same areas and extents, the same measures within float's reach,
// and the same entry for every cell. Also: the labelling's steps on hostile shapes, the
// conditional drawing, and the cost per grid size (printed).
#include "../windows/coverage_painter.h"
#include "effect_gl_test.h"
#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "gl/shader_source.h"
#include "gl/texture.h"
#include "region_pass.h"
#include "windows/angles.h"
#include "windows/label_regions.h"
#include "windows/region_measure.h"
#include "windows/window_mask.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace panefill {
namespace {

// The output every grid is laid over: 7.5 pixels a cell at 256 columns, 4 at 480.
constexpr int kOutW = 1920;
constexpr int kOutH = 1080;

// Grid height is gridW × 9 / 16: 144 rows at 256 columns and 270 at 480.
GridGeometry geometryOf(int gridW) {
    return GridGeometry::of(gridW, gridW * 9 / 16, kOutW, kOutH);
}

// A rectangle whose coverage fades over fringe pixels about its edge: a glow, or a soft key.
void paintSoftRect(CoverageGrid& grid, const GridGeometry& g, double cx, double cy, double hw,
                   double hh, double angle, double fringe) {
    // outside is the box distance in the rectangle's frame. The share is 0.5 on the edge, 1 from
    // fringe/2 inside, and 0 from fringe/2 outside. Taking the max with the existing byte lets
    // overlapping shapes combine.
    const double c = std::cos(angle), s = std::sin(angle);
    for (int row = 0; row < grid.height; ++row) {
        for (int col = 0; col < grid.width; ++col) {
            const double dx = g.centreX(col) - cx, dy = g.centreY(row) - cy;
            const double outside =
                std::max(std::abs(c * dx + s * dy) - hw, std::abs(-s * dx + c * dy) - hh);
            const double share = std::clamp(0.5 - outside / fringe, 0.0, 1.0);
            uint8_t& b = grid.bytes[size_t(row) * grid.width + col];
            b = std::max(b, uint8_t(std::lround(255 * share)));
        }
    }
}

// A corridor one cell wide winding inwards from the top-left corner with a wall of one cell
// between its turns, walked until it cannot go on: the longest path a region of the grid can
// take.
void paintSpiral(CoverageGrid& grid, int inset) {
    // top counts rows down from the top. window flips it into the byte index, which is stored with
    // the bottom row first.
    const auto inside = [&](int col, int top) {
        return col >= inset && top >= inset && col < grid.width - inset &&
               top < grid.height - inset;
    };
    const auto window = [&](int col, int top) {
        return grid.bytes[size_t(grid.height - 1 - top) * grid.width + col] != 0;
    };
    // The steps turn right, down, left and up in top-down coordinates, so the corridor winds
    // clockwise.
    const int steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    int col = inset, top = inset, dir = 0;
    testing::setCell(grid, col, top, 255);
    for (int turns = 0; turns < 2;) {
        const int dx = steps[dir][0], dy = steps[dir][1];
        // A step is open if the next cell is inside and unpainted, and the cell beyond it is not
        // painted. The second condition leaves a wall one cell thick between turns.
        const bool open =
            inside(col + dx, top + dy) && !window(col + dx, top + dy) &&
            !(inside(col + 2 * dx, top + 2 * dy) && window(col + 2 * dx, top + 2 * dy));
        // Two turns in a row with no step between them end the walk, because turns is reset on
        // every step.
        if (!open) {
            dir = (dir + 1) % 4;
            ++turns;
            continue;
        }
        col += dx;
        top += dy;
        testing::setCell(grid, col, top, 255);
        turns = 0;
    }
}

// A maze carved by a depth-first walk over the cells of odd column and row: one region of
// passages, as winding as a random maze gets.
void paintMaze(CoverageGrid& grid, unsigned seed) {
    std::mt19937 rng(seed);
    // Logical cells sit at the odd positions 2x + 1: 127 × 71 of them on a 256 × 144 grid. A carve
    // paints the wall cell between two logical cells and then the new cell.
    const int cols = (grid.width - 1) / 2, rows = (grid.height - 1) / 2;
    std::vector<uint8_t> seen(size_t(cols) * rows, 0);
    std::vector<std::pair<int, int>> stack{{0, 0}};
    seen[0] = 1;
    testing::setCell(grid, 1, 1, 255);
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        int open[4], count = 0;
        for (int k = 0; k < 4; ++k) {
            const int nx = x + steps[k][0], ny = y + steps[k][1];
            if (nx >= 0 && ny >= 0 && nx < cols && ny < rows && !seen[size_t(ny) * cols + nx])
                open[count++] = k;
        }
        // A dead end backtracks. The walk ends once every reachable logical cell has been seen.
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        const int k = open[rng() % unsigned(count)];
        const int nx = x + steps[k][0], ny = y + steps[k][1];
        seen[size_t(ny) * cols + nx] = 1;
        testing::setCell(grid, 2 * x + 1 + steps[k][0], 2 * y + 1 + steps[k][1], 255);
        testing::setCell(grid, 2 * nx + 1, 2 * ny + 1, 255);
        stack.push_back({nx, ny});
    }
}

// Every byte is uniform in 0..255, which gives many small regions and many equal areas.
void paintNoise(CoverageGrid& grid, unsigned seed) {
    std::mt19937 rng(seed);
    for (uint8_t& b : grid.bytes)
        b = uint8_t(rng() & 255);
}

// minArea is a share of all cells. edgeWindows is passed unchanged to both extractions.
struct RegionCase {
    std::string name;
    int gridW;
    float minArea;
    bool edgeWindows;
    std::function<void(CoverageGrid&, const GridGeometry&)> paint;
};

std::ostream& operator<<(std::ostream& os, const RegionCase& c) {
    return os << c.name;
}

void fourRects(CoverageGrid& grid, const GridGeometry&) {
    // Arguments read column, row, width, height. At 2400, 900, 4000 and 300 cells, all four blocks
    // are above the 147.456-cell threshold.
    testing::fillBlock(grid, 10, 10, 60, 40);
    testing::fillBlock(grid, 90, 20, 30, 30);
    testing::fillBlock(grid, 150, 60, 80, 50);
    testing::fillBlock(grid, 20, 80, 12, 25);
}

void turnedAndSoft(CoverageGrid& grid, const GridGeometry& g) {
    const double rad = kPi / 180;
    // Centres and sizes are in output pixels; angles are converted from degrees.
    testing::paintPolygon(grid, g, testing::rotatedRect(300, 260, 360, 200, 12 * rad));
    testing::paintPolygon(grid, g, testing::rotatedRect(1450, 280, 420, 300, -28 * rad));
    testing::paintPolygon(grid, g, testing::rotatedRect(1500, 800, 240, 240, 37 * rad));
    paintSoftRect(grid, g, 480, 780, 220, 150, 20 * rad, 24);
    paintSoftRect(grid, g, 980, 560, 120, 200, 0, 12);
}

std::vector<RegionCase> regionCases() {
    return {
        {"FourRectangles", 256, 0.004f, false, fourRects},
        {"TurnedAndSoft", 256, 0.004f, false, turnedAndSoft},
        {"TurnedAndSoft480", 480, 0.004f, false, turnedAndSoft},
        {"Spiral", 256, 0.004f, false,
         [](CoverageGrid& grid, const GridGeometry&) { paintSpiral(grid, 1); }},
        {"Maze480", 480, 0.004f, false,
         [](CoverageGrid& grid, const GridGeometry&) { paintMaze(grid, 7); }},
        // Far more than 32 candidates and many equal areas: the order's ties decide.
        {"Noise", 256, 0.0f, false,
         [](CoverageGrid& grid, const GridGeometry&) { paintNoise(grid, 1); }},
        {"Noise480", 480, 0.0f, true,
         [](CoverageGrid& grid, const GridGeometry&) { paintNoise(grid, 2); }},
        {"BorderWithoutEdgeWindows", 256, 0.004f, false,
         [](CoverageGrid& grid, const GridGeometry& g) {
             // A block at column 0 touches the left border. Together with the next case, this
             // covers the two settings of edgeWindows.
             testing::fillBlock(grid, 0, 30, 40, 30);
             testing::fillBlock(grid, 100, 50, 30, 20);
             turnedAndSoft(grid, g);
         }},
        {"BorderWithEdgeWindows", 256, 0.004f, true,
         [](CoverageGrid& grid, const GridGeometry&) {
             testing::fillBlock(grid, 0, 30, 40, 30);
             // Columns 200..255 from row 0 touch the right border and row 0.
             testing::fillBlock(grid, 200, 0, 56, 20);
             testing::fillBlock(grid, 100, 50, 30, 20);
         }},
        // 0.004 of 256 × 144 cells is 147.456: 148 cells are kept, 147 are not.
        {"MinArea", 256, 0.004f, false,
         [](CoverageGrid& grid, const GridGeometry&) {
             // 7 × 21 is 147 cells and is dropped; 4 × 37 is 148 and is kept; the 2 × 2 block is
             // dropped.
             testing::fillBlock(grid, 10, 10, 7, 21);
             testing::fillBlock(grid, 30, 10, 4, 37);
             testing::fillBlock(grid, 60, 10, 2, 2);
         }},
        {"OverNinetyFivePercent", 256, 0.004f, true,
         [](CoverageGrid& grid, const GridGeometry&) {
             // A sixth argument of 0 clears the block, leaving 36,464 of 36,864 cells covered,
             // about 98.9 %.
             testing::fillBlock(grid, 0, 0, 256, 144);
             testing::fillBlock(grid, 100, 60, 20, 20, 0);
         }},
        {"NoWindow", 480, 0.004f, false, [](CoverageGrid&, const GridGeometry&) {}},
    };
}

// What the CPU's extraction makes of a grid, as WindowFinder::extract does it.
struct CpuRegions {
    // cellRegion holds each cell's index into regions, or a negative value for no window. kept
    // lists region indices in the order the GPU's entries must follow.
    std::vector<int32_t> cellRegion;
    std::vector<WindowRegion> regions;
    std::vector<int32_t> kept;
};

CpuRegions extractOnCpu(const CoverageGrid& grid, const GridGeometry& g, float minArea,
                        bool edgeWindows) {
    // The steps run in order: mask, label, select, then measure only the kept regions. Each kept
    // region is measured with mark equal to its entry index, and the measures are written back
    // into cpu.regions.
    CpuRegions cpu;
    std::vector<uint8_t> mask;
    updateWindowMask(grid, mask);
    LabelScratch scratch;
    labelRegions(mask, g.gridW, g.gridH, cpu.cellRegion, cpu.regions, scratch);
    selectRegions(cpu.regions, g.cells(), minArea, edgeWindows, cpu.kept);
    std::vector<int32_t> ringMark(size_t(g.cells()), -1);
    MeasureScratch measure;
    int32_t mark = 0;
    for (const int32_t r : cpu.kept)
        measureRegion(cpu.regions[size_t(r)], mark++, grid, g, cpu.cellRegion, ringMark, measure);
    return cpu;
}

// The labelling as the GPU runs it, every cell at once from the previous step's labels: the
// rounds of hooking it needs after its plain steps, counted until nothing changes.
int hookRoundsNeeded(const CoverageGrid& grid) {
    // Labels are floats, as on the GPU; cell indices up to 480 × 270 are exact in float. A window
    // cell starts with its own index, and any other cell with -1.
    const int w = grid.width, h = grid.height;
    const size_t n = grid.bytes.size();
    std::vector<float> now(n), next(n), hooked(n);
    for (size_t i = 0; i < n; ++i)
        now[i] = isWindowCell(grid.bytes[i]) ? float(i) : -1.0f;
    // The smallest label among the cell's label and those of its four window neighbours.
    const auto least = [&](size_t i, float label) {
        const int row = int(i) / w, col = int(i) % w;
        const auto take = [&](bool inside, size_t k) {
            if (inside && now[k] >= 0) label = std::min(label, now[k]);
        };
        take(col > 0, i - 1);
        take(col < w - 1, i + 1);
        take(row > 0, i - w);
        take(row < h - 1, i + w);
        return label;
    };
    // One jump: the label found at the cell the label names, lowered by any hook made there.
    const auto follow = [&](float label) {
        return std::min(now[size_t(label)], hooked[size_t(label)]);
    };
    const auto join = [&] {
        for (size_t i = 0; i < n; ++i) {
            // Each step jumps twice from the least neighbouring label, reading only the previous
            // step's labels, as every cell at once would.
            next[i] = now[i] < 0
                          ? now[i]
                          : follow(follow(least(i, std::min(now[i], hooked[size_t(now[i])]))));
        }
        const bool changed = next != now;
        now.swap(next);
        return changed;
    };
    // Hooks of 1e30 change nothing, so the first kLabelSteps steps are plain.
    std::fill(hooked.begin(), hooked.end(), 1e30f);
    for (int step = 0; step < RegionPass::kLabelSteps; ++step)
        join();
    // Each round first hooks each label to the least label next to any cell that carries it, then
    // runs one join. The round whose join changes nothing is not counted, so a grid already
    // settled by the plain steps needs 0 rounds.
    for (int rounds = 0;; ++rounds) {
        std::fill(hooked.begin(), hooked.end(), 1e30f);
        for (size_t i = 0; i < n; ++i) {
            const float label = now[i];
            if (label < 0) continue;
            float& at = hooked[size_t(label)];
            at = std::min(at, least(i, label));
        }
        if (!join()) return rounds;
    }
}

// The angle's error, a quarter turn being no difference at all.
double angleError(double a, double b) {
    // remainder folds the difference to within π/4 of a multiple of π/2. For example, 0.1 against
    // 0.1 + π/2 gives 0.
    return std::abs(std::remainder(a - b, kPi / 2));
}

class RegionPassTest : public test::EffectGlTest {
protected:
    void SetUp() override {
        test::EffectGlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pass.build(qx::fullscreenVertexSource()));
        triangle.create();
    }
    void TearDown() override {
        pass.release();
        triangle.release();
        coverage.release();
    }

    // Only the red channel carries the grid's bytes. Each call replaces the coverage texture.
    RegionInputs inputsFor(const CoverageGrid& grid, const GridGeometry& g, float minArea,
                           bool edgeWindows) {
        std::vector<uint8_t> rgba(grid.bytes.size() * 4, 0);
        for (size_t i = 0; i < grid.bytes.size(); ++i)
            rgba[i * 4] = grid.bytes[i];
        coverage.create(grid.width, grid.height, qx::TextureDesc{}, rgba.data());
        RegionInputs in;
        in.coverage = coverage.id;
        in.gridW = g.gridW;
        in.gridH = g.gridH;
        in.cellW = g.cellW;
        in.cellH = g.cellH;
        in.minArea = minArea;
        in.edgeWindows = edgeWindows;
        return in;
    }

    // The texture is kMaxKeptRegions wide and 3 rows high. As the test reads it, row 0 holds
    // centroid, area and first cell + 1 (0 meaning empty). Row 1 holds half sizes, angle and
    // elongation. Row 2 holds the extents.
    std::vector<float> regionsRead() {
        std::vector<float> texels(size_t(kMaxKeptRegions) * 3 * 4);
        glBindTexture(GL_TEXTURE_2D, pass.regionsTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texels;
    }

    // One float per cell: the cell's kept entry, or -1.
    std::vector<float> keptRead(const GridGeometry& g) {
        std::vector<float> texels(size_t(g.cells()));
        glBindTexture(GL_TEXTURE_2D, pass.keptTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texels;
    }

    RegionPass pass;
    qx::FullscreenTriangle triangle;
    qx::Texture coverage;
};

// The worst differences from the CPU over every case, reported once.
struct Worst {
    // Kept across every parameterised case and printed after each one, so the last line shows the
    // worst of the run.
    double centroid = 0, half = 0, angle = 0, elongation = 0;
};
Worst worst;

class RegionPassCases : public RegionPassTest, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(RegionPassCases, FindsTheCpusRegions) {
    const RegionCase& c = GetParam();
    const GridGeometry g = geometryOf(c.gridW);
    CoverageGrid grid = testing::emptyGrid(g.gridW, g.gridH);
    c.paint(grid, g);
    const CpuRegions cpu = extractOnCpu(grid, g, c.minArea, c.edgeWindows);

    // The CPU model of the labelling must settle within the pass's fixed number of rounds;
    // otherwise the GPU labels could not match.
    const int rounds = hookRoundsNeeded(grid);
    std::printf("%s: %zu regions, %zu kept; labelling rounds needed %d of %d\n", c.name.c_str(),
                cpu.regions.size(), cpu.kept.size(), rounds, RegionPass::kHookRounds);
    ASSERT_LE(rounds, RegionPass::kHookRounds);

    // A query of 0 draws unconditionally, as the conditional test below relies on.
    ASSERT_TRUE(pass.draw(inputsFor(grid, g, c.minArea, c.edgeWindows), triangle, 0));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const std::vector<float> regions = regionsRead();
    const auto texel = [&](int k, int row) {
        return &regions[(size_t(row) * kMaxKeptRegions + k) * 4];
    };

    for (int k = 0; k < kMaxKeptRegions; ++k) {
        SCOPED_TRACE("entry " + std::to_string(k));
        const float* r0 = texel(k, 0);
        const float* r1 = texel(k, 1);
        const float* r2 = texel(k, 2);
        if (k >= int(cpu.kept.size())) {
            EXPECT_EQ(r0[3], 0.0f) << "an entry the CPU does not keep";
            continue;
        }
        const WindowRegion& want = cpu.regions[size_t(cpu.kept[size_t(k)])];
        // Regions are identified by their first cell plus one, keeping 0 free for empty entries.
        // ASSERT stops the entry here, since the rest would compare different regions.
        ASSERT_EQ(r0[3], float(want.cells.front() + 1)) << "a different region";
        EXPECT_EQ(r0[2], float(want.area));
        // Extents come from the region's cells: column is cell % gridW, row is cell / gridW.
        int minCol = g.gridW, minRow = g.gridH, maxCol = -1, maxRow = -1;
        for (const int32_t cell : want.cells) {
            minCol = std::min(minCol, cell % g.gridW);
            maxCol = std::max(maxCol, cell % g.gridW);
            minRow = std::min(minRow, cell / g.gridW);
            maxRow = std::max(maxRow, cell / g.gridW);
        }
        EXPECT_EQ(r2[0], float(minCol));
        EXPECT_EQ(r2[1], float(minRow));
        EXPECT_EQ(r2[2], float(maxCol));
        EXPECT_EQ(r2[3], float(maxRow));
        // Float sums of positions exact in float, against the CPU's double: far inside these.
        EXPECT_NEAR(r0[0], want.centroid[0], 0.05);
        EXPECT_NEAR(r0[1], want.centroid[1], 0.05);
        EXPECT_NEAR(r1[0], want.halfSize[0], 0.5);
        EXPECT_NEAR(r1[1], want.halfSize[1], 0.5);
        EXPECT_LT(angleError(r1[2], want.angle), 0.2 * kPi / 180)
            << "angle " << r1[2] << " against " << want.angle;
        // Elongation is compared relatively, to a thousandth.
        EXPECT_NEAR(r1[3], want.elongation, 1e-3 * want.elongation);
        worst.centroid = std::max({worst.centroid, std::abs(r0[0] - want.centroid[0]),
                                   std::abs(r0[1] - want.centroid[1])});
        worst.half = std::max(
            {worst.half, std::abs(r1[0] - want.halfSize[0]), std::abs(r1[1] - want.halfSize[1])});
        worst.angle = std::max(worst.angle, angleError(r1[2], want.angle) * 180 / kPi);
        worst.elongation =
            std::max(worst.elongation, std::abs(r1[3] - want.elongation) / want.elongation);
    }

    const std::vector<float> kept = keptRead(g);
    // Maps a region index to its kept entry; regions not kept stay -1.
    std::vector<int> entryOf(cpu.regions.size(), -1);
    for (size_t k = 0; k < cpu.kept.size(); ++k)
        entryOf[size_t(cpu.kept[k])] = int(k);
    int wrong = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const int32_t r = cpu.cellRegion[i];
        // Entries and -1 are small integers, so the float comparison is exact.
        wrong += kept[i] != float(r < 0 ? -1 : entryOf[size_t(r)]);
    }
    EXPECT_EQ(wrong, 0) << "cells whose kept entry differs";
    std::printf("worst so far: centroid %.2g px, half size %.2g px, angle %.2g deg, "
                "elongation %.2g (relative)\n",
                worst.centroid, worst.half, worst.angle, worst.elongation);
}

INSTANTIATE_TEST_SUITE_P(Grids, RegionPassCases, ::testing::ValuesIn(regionCases()),
                         [](const auto& info) { return info.param.name; });

// Runs only the CPU model of the labelling, on shapes chosen for long paths.
TEST(RegionLabelling, HostileShapesNeedFewerRoundsThanThePassTakes) {
    struct Shape {
        const char* name;
        int gridW;
        std::function<void(CoverageGrid&)> paint;
    };
    const Shape shapes[] = {
        {"spiral 256", 256, [](CoverageGrid& grid) { paintSpiral(grid, 0); }},
        {"spiral 480", 480, [](CoverageGrid& grid) { paintSpiral(grid, 0); }},
        {"maze 256", 256, [](CoverageGrid& grid) { paintMaze(grid, 3); }},
        {"maze 480", 480, [](CoverageGrid& grid) { paintMaze(grid, 5); }},
        {"noise 480", 480, [](CoverageGrid& grid) { paintNoise(grid, 9); }},
        {"comb 480", 480,
         [](CoverageGrid& grid) {
             // Teeth hanging from the bottom row: each tooth's top learns the root's label
             // last.
             testing::fillBlock(grid, 0, grid.height - 1, grid.width, 1);
             // Teeth stand in every even column at full height, 240 of them at 480 columns, joined
             // only through the row painted above.
             for (int c = 0; c < grid.width; c += 2)
                 testing::fillBlock(grid, c, 0, 1, grid.height);
         }},
    };
    for (const Shape& s : shapes) {
        const GridGeometry g = geometryOf(s.gridW);
        CoverageGrid grid = testing::emptyGrid(g.gridW, g.gridH);
        s.paint(grid);
        const int rounds = hookRoundsNeeded(grid);
        std::printf("%s: %d labelling rounds\n", s.name, rounds);
        EXPECT_LE(rounds, RegionPass::kHookRounds) << s.name;
    }
}

// queries[0] wraps no draw and so counts nothing; queries[1] wraps a triangle and counts samples.
TEST_F(RegionPassTest, AQueryThatCountedNothingLeavesTheOutputsAsTheyWere) {
    const GridGeometry g = geometryOf(256);
    CoverageGrid before = testing::emptyGrid(g.gridW, g.gridH);
    fourRects(before, g);
    CoverageGrid after = testing::emptyGrid(g.gridW, g.gridH);
    testing::fillBlock(after, 40, 40, 50, 30);

    qx::Program probe;
    ASSERT_TRUE(probe.build(
        qx::fullscreenVertexSource(),
        qx::fragmentSource("\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n", false), "probe"));
    GLuint queries[2];
    glGenQueries(2, queries);
    // The first query sees no draw, the second a triangle over a framebuffer of its own.
    glBeginQuery(GL_ANY_SAMPLES_PASSED, queries[0]);
    glEndQuery(GL_ANY_SAMPLES_PASSED);
    qx::RenderTarget drawn;
    ASSERT_TRUE(drawn.ensure(4, 4, GL_RGBA8, false));
    glBindFramebuffer(GL_FRAMEBUFFER, drawn.framebuffer);
    glViewport(0, 0, 4, 4);
    glUseProgram(probe.id());
    glBeginQuery(GL_ANY_SAMPLES_PASSED, queries[1]);
    triangle.draw();
    glEndQuery(GL_ANY_SAMPLES_PASSED);

    // Outputs made under a query that counted nothing hold no entries.
    ASSERT_TRUE(pass.draw(inputsFor(before, g, 0.004f, false), triangle, queries[0]));
    const std::vector<float> fresh = regionsRead();
    EXPECT_TRUE(std::all_of(fresh.begin(), fresh.end(), [](float v) { return v == 0.0f; }));
    const std::vector<float> freshKept = keptRead(g);
    EXPECT_TRUE(
        std::all_of(freshKept.begin(), freshKept.end(), [](float v) { return v == -1.0f; }));

    ASSERT_TRUE(pass.draw(inputsFor(before, g, 0.004f, false), triangle, 0));
    const std::vector<float> regionsBefore = regionsRead();
    const std::vector<float> keptBefore = keptRead(g);
    ASSERT_NE(regionsBefore[3], 0.0f) << "the first grid has windows";

    // A skipped draw keeps the previous grid's results even though the input changed.
    ASSERT_TRUE(pass.draw(inputsFor(after, g, 0.004f, false), triangle, queries[0]));
    EXPECT_EQ(regionsRead(), regionsBefore);
    EXPECT_EQ(keptRead(g), keptBefore);

    ASSERT_TRUE(pass.draw(inputsFor(after, g, 0.004f, false), triangle, queries[1]));
    const std::vector<float> regionsAfter = regionsRead();
    // Entry 0's area is that of the 50 × 30 block; index 4 + 3 is entry 1's marker, which must be
    // 0.
    EXPECT_EQ(regionsAfter[2], 50.0f * 30.0f);
    EXPECT_EQ(regionsAfter[4 + 3], 0.0f) << "one window only";
    EXPECT_NE(keptRead(g), keptBefore);

    glDeleteQueries(2, queries);
    probe.release();
    drawn.release();
}

TEST_F(RegionPassTest, PrintsItsCostPerGridSize) {
    struct Load {
        const char* name;
        std::function<void(CoverageGrid&, const GridGeometry&)> paint;
        float minArea;
    };
    const Load loads[] = {
        {"turned and soft windows", turnedAndSoft, 0.004f},
        {"noise, 32 kept", [](CoverageGrid& grid, const GridGeometry&) { paintNoise(grid, 4); },
         0.0f},
        {"four large rectangles",
         [](CoverageGrid& grid, const GridGeometry& g) {
             paintSoftRect(grid, g, 480, 270, 440, 250, 0, 8);
             paintSoftRect(grid, g, 1440, 270, 440, 250, 0, 8);
             paintSoftRect(grid, g, 480, 810, 440, 250, 0, 8);
             paintSoftRect(grid, g, 1440, 810, 440, 250, 0, 8);
         },
         0.004f},
    };
    for (const int gridW : {256, 480}) {
        const GridGeometry g = geometryOf(gridW);
        for (const Load& load : loads) {
            CoverageGrid grid = testing::emptyGrid(g.gridW, g.gridH);
            load.paint(grid, g);
            const RegionInputs in = inputsFor(grid, g, load.minArea, false);
            // Drawn once before timing so the first use's build is not measured; glFinish drains
            // it.
            ASSERT_TRUE(pass.draw(in, triangle, 0)); // compiles on first use
            glFinish();
            std::vector<double> ms;
            // Each of the seven runs is timed up to glFinish. The median is ms[3], printed with
            // the fastest and slowest runs.
            for (int run = 0; run < 7; ++run) {
                const auto start = std::chrono::steady_clock::now();
                pass.draw(in, triangle, 0);
                glFinish();
                ms.push_back(std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
            }
            std::sort(ms.begin(), ms.end());
            std::printf("region pass %dx%d, %s: median %.2f ms (%.2f .. %.2f)\n", g.gridW, g.gridH,
                        load.name, ms[ms.size() / 2], ms.front(), ms.back());
        }
    }
}

} // namespace
} // namespace panefill

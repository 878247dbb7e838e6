// Why each region of a frame clip is or is not a window: the verdicts, the note of an ordinary run
// and the outlines of the --explain picture, for clips drawn here.
#include "explain/explain_picture.h"
#include "explain/explain_report.h"
#include "explain/window_explainer.h"
#include "option_codes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace qxrender {
namespace {

// Clip size for every picture and WindowExplainer here; holeGrid's 11 columns of 28 pixels from x
// 8 end at 306 and its rows at most 173, so four full rows fit.
constexpr int kW = 320, kH = 180;

// Straight RGBA in 0..1 at the pixel (x, y), y counted from the top.
using Paint = std::function<std::array<double, 4>(int x, int y)>;

// Fills a kW by kH picture from the paint function, storing rows bottom up (row kH-1-y holds the
// top-counted y) and colour premultiplied by alpha, rounded to 8 bits.
Picture paint(const Paint& p) {
    Picture pic;
    pic.resize(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const std::array<double, 4> c = p(x, y);
            uint8_t* px = pic.row(kH - 1 - y) + size_t(x) * 4;
            // Example: straight (0.35, 0.22, 0.1, 1) gives bytes (89, 56, 26, 255), 0.1·255 = 25.5
            // rounding up; a clear pixel gives all zeros whatever its colour.
            for (int k = 0; k < 4; ++k)
                px[k] = uint8_t(std::lround((k == 3 ? c[3] : c[k] * c[3]) * 255));
        }
    }
    return pic;
}

// Half-open test: left and top are inside, left+w and top+h are not, so a rectangle from 230 with
// width 90 reaches column 319.
bool inRect(int x, int y, int left, int top, int w, int h) {
    return x >= left && x < left + w && y >= top && y < top + h;
}

// An opaque brown frame with holes where hole says so.
Paint holes(std::function<bool(int, int)> hole) {
    return [hole](int x, int y) {
        return hole(x, y) ? std::array<double, 4>{0, 0, 0, 0}
                          : std::array<double, 4>{0.35, 0.22, 0.1, 1};
    };
}

// count 18-pixel holes in rows of 11, 28 and 45 pixels apart.
Paint holeGrid(int count) {
    return holes([=](int x, int y) {
        // cx and cy are the grid cell of the pixel; it is in a hole when it lies in the first 18
        // of its cell's 28 columns and 45 rows and the cell index cy*11+cx is below count. The x
        // >= 8 and y >= 20 checks matter because division truncates toward zero: x 1 gives cx 0,
        // not -1. Example: count 13 fills row 0 and the first two cells of row 1.
        const int cx = (x - 8) / 28, cy = (y - 20) / 45;
        return x >= 8 && y >= 20 && cx < 11 && cy * 11 + cx < count && (x - 8) % 28 < 18 &&
               (y - 20) % 45 < 18;
    });
}

// One case: the clip to explain, the windowFrom code passed to FindingSettings, and how many
// regions each verdict word should get.
struct ExplainCase {
    const char* what;
    Paint clip;
    int windowFrom;
    std::map<std::string, int> verdicts; // word or "window": how many regions have it
};

// Verdicts the clip never gives have no entry, which is why the case without a window expects an
// empty map.
std::map<std::string, int> countVerdicts(const std::vector<RegionVerdict>& regions) {
    std::map<std::string, int> counts;
    for (const RegionVerdict& r : regions)
        ++counts[verdictWord(r.verdict)];
    return counts;
}

// Feeds the same clip for frames 0, 1 and 2 before reading the verdicts.
std::vector<RegionVerdict> explain(const Picture& clip, WindowExplainer* explainer) {
    for (uint64_t frame = 0; frame < 3; ++frame)
        explainer->look(clip, frame);
    return explainer->verdicts();
}

// Default FindingSettings with only rule.windowFrom set, to one of the panefill kWindowFrom codes.
FindingSettings settingsFor(int windowFrom) {
    FindingSettings s;
    s.rule.windowFrom = windowFrom;
    return s;
}

class ExplainVerdicts : public ::testing::TestWithParam<ExplainCase> {};

// Checks each case's tally of verdict words, then that the Window regions, in the order listed,
// carry 1, 2, 3 and so on.
TEST_P(ExplainVerdicts, EachRegionGetsItsReason) {
    const ExplainCase& c = GetParam();
    WindowExplainer explainer(settingsFor(c.windowFrom), kW, kH);
    const std::vector<RegionVerdict> regions = explain(paint(c.clip), &explainer);
    EXPECT_EQ(countVerdicts(regions), c.verdicts) << c.what;
    // Windows are listed first, by number, and numbered from 1 without gaps.
    int number = 0;
    for (const RegionVerdict& r : regions) {
        if (r.verdict == Verdict::Window) {
            EXPECT_EQ(r.number, ++number) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ExplainVerdicts,
    ::testing::Values(ExplainCase{"a hole cut by the right edge beside a whole one",
                                  holes([](int x, int y) {
                                      // The second hole runs from x 230 for 90 pixels, to 320, the
                                      // picture's right side, which is why it is expected to be
                                      // judged edge.
                                      return inRect(x, y, 30, 40, 100, 90) ||
                                             inRect(x, y, 230, 30, 90, 100);
                                  }),
                                  panefill::kWindowFromAlpha,
                                  {{"window", 1}, {"edge", 1}}},
                      ExplainCase{"a tiny hole",
                                  holes([](int x, int y) {
                                      // The 8x8 hole, 64 pixels, beside a whole window is expected
                                      // to be judged small.
                                      return inRect(x, y, 30, 40, 100, 90) ||
                                             inRect(x, y, 200, 60, 8, 8);
                                  }),
                                  panefill::kWindowFromAlpha,
                                  {{"window", 1}, {"small", 1}}},
                      ExplainCase{"a clip of only window",
                                  holes([](int, int) { return true; }),
                                  panefill::kWindowFromAlpha,
                                  {{"large", 1}}},
                      ExplainCase{"13 windows",
                                  holeGrid(13),
                                  panefill::kWindowFromAlpha,
                                  {{"window", 12}, {"beyond 12", 1}}},
                      ExplainCase{"33 regions",
                                  holeGrid(33),
                                  panefill::kWindowFromAlpha,
                                  {{"window", 12}, {"beyond 12", 20}, {"beyond 32", 1}}},
                      ExplainCase{"a soft-edged hole",
                                  [](int x, int y) {
                                      // d is the distance outside a 120x80 rectangle centred at
                                      // (160, 90), taken as the larger of the two axes; alpha
                                      // climbs from 0 at d = -8 to 1 at d = 8, so the hole's rim
                                      // fades over 16 pixels.
                                      const double d = std::max(std::abs(x - 160.0) - 60,
                                                                std::abs(y - 90.0) - 40);
                                      const double a = std::clamp(d / 16 + 0.5, 0.0, 1.0);
                                      return std::array<double, 4>{0.9, 0.3, 0.8, a};
                                  },
                                  panefill::kWindowFromAlpha,
                                  {{"window", 1}}},
                      ExplainCase{"a green key",
                                  [](int x, int y) {
                                      // Every pixel is opaque, so only the green rule can find a
                                      // window in the 120x80 green rectangle on grey.
                                      return inRect(x, y, 100, 50, 120, 80)
                                                 ? std::array<double, 4>{0.05, 0.85, 0.1, 1}
                                                 : std::array<double, 4>{0.6, 0.6, 0.6, 1};
                                  },
                                  panefill::kWindowFromGreen,
                                  {{"window", 1}}},
                      ExplainCase{"no window at all",
                                  holes([](int, int) { return false; }),
                                  panefill::kWindowFromAlpha,
                                  {}}),
    [](const ::testing::TestParamInfo<ExplainCase>& info) {
        // Instances are named by index because gtest names allow only letters, digits and
        // underscores, which the descriptions break.
        return "case" + std::to_string(info.index);
    });

TEST(ExplainReport, NoteNamesTheWindowLeftEmptyAndTheSettingThatFillsIt) {
    WindowExplainer explainer(settingsFor(panefill::kWindowFromAlpha), kW, kH);
    const Picture clip = paint(holes([](int x, int y) {
        return inRect(x, y, 30, 40, 100, 90) || inRect(x, y, 230, 30, 90, 100);
    }));
    const std::vector<RegionVerdict> regions = explain(clip, &explainer);
    const panefill::WindowSettings& s = explainer.settings().windows;
    // The edge hole gives the numbers: 90x100 is 9000 of 57600 pixels, 15.625 %, shown as 15.62,
    // and its centre is (230+45, 30+50).
    EXPECT_EQ(emptyWindowsNote(regions, s, 1.5),
              "a window of the frame clip stays empty at 1.50 s, 15.62 % of the picture at (275, "
              "80): it touches the picture's edge: --set \"Edge Windows=on\" fills it (--explain "
              "why.png shows every region)");
    const std::string table = explainTable(regions, s, false, 1.5, explainer.geometry());
    // The whole window, numbered 1, is listed at its centre (30+50, 40+45).
    EXPECT_NE(table.find("  1          (80, 85)"), std::string::npos) << table;
    EXPECT_NE(table.find("--set \"Edge Windows=on\"\n"), std::string::npos) << table;

    // Nothing to note when the only miss is small; its 36 cells of 36864 give the bound.
    WindowExplainer tiny(settingsFor(panefill::kWindowFromAlpha), kW, kH);
    const std::vector<RegionVerdict> small =
        explain(paint(holes([](int x, int y) { return inRect(x, y, 200, 60, 8, 8); })), &tiny);
    EXPECT_EQ(emptyWindowsNote(small, s, 0), "");
    const std::string smallTable = explainTable(small, s, false, 0, tiny.geometry());
    // 36/36864 is 0.000977, shown here with five decimals as 0.00097.
    EXPECT_NE(smallTable.find("\"Min Area\" below 0.00097"), std::string::npos) << smallTable;
}

TEST(ExplainPicture, OutlinesTakeTheirVerdictsColours) {
    WindowExplainer explainer(settingsFor(panefill::kWindowFromAlpha), kW, kH);
    const Picture clip = paint(holes([](int x, int y) {
        return inRect(x, y, 30, 40, 100, 90) || inRect(x, y, 230, 30, 90, 100);
    }));
    const std::vector<RegionVerdict> regions = explain(clip, &explainer);
    Picture out;
    // Draws the regions' outlines over the clip into out, using the explainer's cell map and
    // geometry.
    drawExplanation(clip, regions, explainer.cellRegion(), explainer.geometry(), nullptr, &out);
    ASSERT_EQ(out.width, kW);
    // Reads out by top-counted y, undoing the bottom-up rows that paint also writes.
    const auto at = [&](int x, int y) {
        const uint8_t* p = out.row(kH - 1 - y) + size_t(x) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    const LabelColour one = windowColour(1);
    // The window's left side, the edge region's top side and its side along the picture's edge.
    EXPECT_EQ(at(31, 80), (std::array<int, 4>{one.r, one.g, one.b, 255}));
    // (255, 48, 48) is the colour expected for the edge region, at its top row y 31 and at x 319,
    // the picture's last column.
    EXPECT_EQ(at(270, 31), (std::array<int, 4>{255, 48, 48, 255}));
    EXPECT_EQ(at(319, 80), (std::array<int, 4>{255, 48, 48, 255}));
    // Inside a hole: the checkerboard dimmed; on the frame: its colour dimmed.
    const std::array<int, 4> hole = at(80, 85);
    // Dimming keeps 40 %, truncated: a hole pixel shows one of two checker shades, 190 or 140,
    // giving 76 or 56, and the frame's red byte 89 gives 35.
    EXPECT_TRUE(hole[0] == 190 * 40 / 100 || hole[0] == 140 * 40 / 100) << hole[0];
    EXPECT_EQ(at(5, 5)[0], 89 * 40 / 100);
}

} // namespace
} // namespace qxrender

/*
 * Checks the advanced-output reader through parseAdvancedOutput and textToDouble. Each test builds
 * XML with the aob helpers and compares the result either with a compact summary string or field
 * by field. A table of layout rows sets which screens and layers become slices, how the canvas
 * size is chosen, how contours are trimmed and when repeated regions are dropped. Further tests
 * cover number parsing, corner order, failure without side effects, the slice cap, the content
 * hash, a large generated show and sample files read from QX_SAMPLE_DIR.
 */
#include "advanced_output_builder.h"
#include "watcher/advanced_output_reader.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace aob;
using qx::Point;
using qx::SliceSet;

// "WIDTHxHEIGHT screen/name:KINDcount ..." with S for a slice and P for a polygon.
std::string summary(const SliceSet& set) {
    // The canvas size comes first, so a set with no slices sums up as its size alone, as in the
    // EmptyText row: "1920x1080".
    std::string out = num(set.width) + "x" + num(set.height);
    // Each slice adds one token: a four-point slice A on screen S reads " S/A:S4" and a five-point
    // polygon P reads " S/P:P5". An empty screen or slice name leaves that side of the slash
    // blank.
    for (const qx::Slice& s : set.slices)
        out += " " + s.screen + "/" + s.name + ":" + (s.polygon ? "P" : "S") +
               std::to_string(s.points.size());
    return out;
}

// Nests inner inside levels <w> elements. For example wrap(2, "x") gives "<w><w>x</w></w>", so
// whatever is passed in sits at depth levels + 1.
std::string wrap(int levels, const std::string& inner) {
    std::string out;
    for (int i = 0; i < levels; ++i)
        out += "<w>";
    out += inner;
    for (int i = 0; i < levels; ++i)
        out += "</w>";
    return out;
}

// Five contour points whose bounding box runs from x 10 to 110 and from y 0 to 80.
// PolygonQuadIsTheContourBoundingBox expects exactly that box as the quad.
const std::vector<Point> kPentagon = {{10, 10}, {60, 0}, {110, 10}, {90, 80}, {30, 80}};

// One table row: label names the generated test, text is the whole document handed to the reader,
// and expected is the summary it must give.
struct LayoutCase {
    const char* label;
    std::string text;
    std::string expected;
};

// Besides the per-row rules, the rows fix how deep elements are searched for. A Screen is found
// with twelve wrapping elements above it but not with thirteen. The size element is found with
// eight but not nine. The first size element in document order wins even when a later one is
// shallower.
class AdvancedOutputLayout : public ::testing::TestWithParam<LayoutCase> {};

// Contour rows fix trimming: trailing copies of the first point are dropped one at a time while
// more than three points remain. So six points ending in two copies keep four, and
// {0,0},{40,40},{0,0},{0,0} keeps three. A closing point at (0.0000005, 0.0000005) counts as a
// copy; one at (0.00001, 0) does not.
TEST_P(AdvancedOutputLayout, ReadsScreensAndSlices) {
    SliceSet set;
    ASSERT_TRUE(qx::parseAdvancedOutput(GetParam().text, set)) << GetParam().text;
    // Region rows: a slice 0.4 wide or tall is dropped and one 0.5 wide is kept. A left edge 0.2
    // away from an earlier identical slice counts as a repeat and is dropped, while 0.3 away is
    // kept. A repeat on a later screen is dropped too.
    EXPECT_EQ(summary(set), GetParam().expected) << GetParam().text;
}

// CurrentCompositionTextureSize sets the size only when neither dimension is missing or zero.
// Otherwise the slices' largest x and y are used (300x400 for corners reaching 300,200 and
// 100,400), and failing that 1920x1080. Only the exact value "0" disables a screen or slice. A
// screen's name comes from the Params group's Name, else the name attribute. A slice needs four
// rect points, and a polygon whose contour has only two points uses its rect.
INSTANTIATE_TEST_SUITE_P(
    AdvancedOutput, AdvancedOutputLayout,
    ::testing::Values(
        LayoutCase{"EmptyText", "", "1920x1080"},
        LayoutCase{"LiveFileWithoutScreens",
                   "<ScreenSetup name=\"ScreenSetup\" presetFile=\"2 Faces\"><versionInfo/>"
                   "</ScreenSetup>",
                   "1920x1080"},
        LayoutCase{"CompositionFromFile",
                   document(screen("S", slice("A", 0, 0, 100, 50)), 1280, 720), "1280x720 S/A:S4"},
        LayoutCase{"SizeFromSlices",
                   documentWithoutSize(screen("S", slice("A", 10, 20, 300, 200) +
                                                       slice("B", 0, 0, 100, 400))),
                   "300x400 S/A:S4 S/B:S4"},
        LayoutCase{"WidthOnlyFallsBackForBoth",
                   "<a><CurrentCompositionTextureSize width=\"800\"/><screens>" +
                       screen("S", slice("A", 10, 20, 300, 200)) + "</screens></a>",
                   "300x200 S/A:S4"},
        LayoutCase{"ZeroHeightReplacesBoth",
                   "<a><CurrentCompositionTextureSize width=\"800\" height=\"0\"/>" +
                       screen("S", slice("A", 10, 20, 300, 200)) + "</a>",
                   "300x200 S/A:S4"},
        LayoutCase{"NoPositiveExtentGivesDefaults",
                   documentWithoutSize(screen("S", slice("A", -100, -100, -10, -10))),
                   "1920x1080 S/A:S4"},
        LayoutCase{"ScreenDisabledByZero",
                   document(screen("Off", slice("A", 0, 0, 10, 10), "0") +
                            screen("On", slice("B", 0, 0, 20, 20))),
                   "1920x1080 On/B:S4"},
        LayoutCase{"OnlyExactZeroDisablesAScreen",
                   document(screen("F", slice("A", 0, 0, 10, 10), "false") +
                            screen("Z", slice("B", 0, 0, 20, 20), "00") +
                            screen("Sp", slice("C", 0, 0, 30, 30), " 0")),
                   "1920x1080 F/A:S4 Z/B:S4 Sp/C:S4"},
        LayoutCase{"OnlyExactZeroDisablesASlice",
                   document(screen(
                       "S", slice("A", 0, 0, 10, 10, "0") + slice("B", 0, 0, 20, 20, "false") +
                                slice("C", 0, 0, 30, 30, " 0") + slice("D", 0, 0, 40, 40, "00"))),
                   "1920x1080 S/B:S4 S/C:S4 S/D:S4"},
        LayoutCase{"ScreenNameFromAttribute",
                   document("<Screen name=\"Attr\"><Params name=\"Params\"><Param name=\"Enabled\" "
                            "value=\"1\"/></Params><layers>" +
                            slice("A", 0, 0, 10, 10) + "</layers></Screen>"),
                   "1920x1080 Attr/A:S4"},
        LayoutCase{"NameParameterWithoutValueIsNotFound",
                   document("<Screen name=\"Attr\"><Params name=\"Params\"><Param name=\"Name\"/>"
                            "<Param name=\"Name\" value=\"Later\"/></Params><layers>" +
                            slice("A", 0, 0, 10, 10) + "</layers></Screen>"),
                   "1920x1080 Attr/A:S4"},
        LayoutCase{"ScreenWithoutAnyName",
                   document("<Screen><layers>" + slice("A", 0, 0, 10, 10) + "</layers></Screen>"),
                   "1920x1080 /A:S4"},
        LayoutCase{
            "ParamsOfOtherGroupsAreIgnored",
            document("<Screen name=\"Attr\"><Params name=\"Output\"><Param name=\"Name\" "
                     "value=\"Wrong\"/><Param name=\"Enabled\" value=\"0\"/></Params>"
                     "<Params name=\"Params\"><Param name=\"Name\" value=\"Right\"/></Params>"
                     "<layers>" +
                     slice("A", 0, 0, 10, 10) + "</layers></Screen>"),
            "1920x1080 Right/A:S4"},
        LayoutCase{"SliceWithoutNameParameter",
                   document(screen("S", "<Slice>" + inputRect(corners(0, 0, 10, 10)) + "</Slice>")),
                   "1920x1080 S/:S4"},
        LayoutCase{"ScreenWithoutLayers",
                   document("<Screen name=\"S\">" + slice("A", 0, 0, 10, 10) + "</Screen>"),
                   "1920x1080"},
        LayoutCase{"OnlyTheFirstLayersChild",
                   document("<Screen name=\"S\"><layers>" + slice("A", 0, 0, 10, 10) +
                            "</layers><layers>" + slice("B", 0, 0, 20, 20) + "</layers></Screen>"),
                   "1920x1080 S/A:S4"},
        LayoutCase{"OtherLayerKindsIgnored",
                   document(screen("S", layer("Mask", "M", inputRect(corners(0, 0, 10, 10))) +
                                            layer("slice", "m", inputRect(corners(0, 0, 20, 20))) +
                                            slice("A", 0, 0, 30, 30))),
                   "1920x1080 S/A:S4"},
        LayoutCase{
            "SliceWithThreeRectPointsSkipped",
            document(screen("S", layer("Slice", "A", inputRect({{0, 0}, {10, 0}, {10, 10}})))),
            "1920x1080"},
        LayoutCase{"PolygonWithThreeRectPointsUsesItsContour",
                   document(screen("S", layer("Polygon", "P",
                                              inputRect({{0, 0}, {10, 0}, {10, 10}}) +
                                                  inputContour(kPentagon)))),
                   "1920x1080 S/P:P5"},
        LayoutCase{"PolygonWithTwoContourPointsUsesItsRect",
                   document(screen("S", layer("Polygon", "P",
                                              inputRect(corners(0, 0, 10, 10)) +
                                                  inputContour({{0, 0}, {5, 5}})))),
                   "1920x1080 S/P:P4"},
        LayoutCase{"PolygonWithoutContourUsesItsRect",
                   document(screen("S", layer("Polygon", "P", inputRect(corners(0, 0, 10, 10))))),
                   "1920x1080 S/P:P4"},
        LayoutCase{"PolygonWithoutRectOrContourSkipped",
                   document(screen("S", layer("Polygon", "P", inputContour({{0, 0}, {5, 5}})))),
                   "1920x1080"},
        LayoutCase{"SliceIgnoresAContour",
                   document(screen("S", layer("Slice", "A", inputContour(kPentagon)))),
                   "1920x1080"},
        LayoutCase{"ContourPointsDirectlyInsideInputContour",
                   document(screen("S", layer("Polygon", "P",
                                              "<InputContour>" + vertices(kPentagon) +
                                                  "</InputContour>"))),
                   "1920x1080 S/P:P5"},
        LayoutCase{
            "ContourRepeatingItsFirstPointTwiceKeepsFour",
            document(screen(
                "S", layer("Polygon", "P",
                           inputContour({{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}, {0, 0}})))),
            "1920x1080 S/P:P4"},
        LayoutCase{"ContourOfFourRepeatingItsFirstKeepsThree",
                   document(screen("S", layer("Polygon", "P",
                                              inputContour({{0, 0}, {40, 0}, {0, 40}, {0, 0}})))),
                   "1920x1080 S/P:P3"},
        LayoutCase{"TrimmingKeepsAtLeastThreePoints",
                   document(screen("S", layer("Polygon", "P",
                                              inputContour({{0, 0}, {40, 40}, {0, 0}, {0, 0}})))),
                   "1920x1080 S/P:P3"},
        LayoutCase{
            "ClosingPointWithinAMillionthIsDropped",
            document(screen(
                "S",
                layer("Polygon", "P",
                      inputContour({{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0.0000005, 0.0000005}})))),
            "1920x1080 S/P:P4"},
        LayoutCase{
            "ClosingPointFartherAwayIsKept",
            document(screen(
                "S", layer("Polygon", "P",
                           inputContour({{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0.00001, 0}})))),
            "1920x1080 S/P:P5"},
        LayoutCase{"SliceNarrowerThanHalfAPixelSkipped",
                   document(screen("S", slice("Thin", 100, 0, 100.4, 50) +
                                            slice("Flat", 0, 100, 50, 100.4) +
                                            slice("Half", 200, 0, 200.5, 50))),
                   "1920x1080 S/Half:S4"},
        LayoutCase{"SameRectangleOnTwoScreensTakenOnce",
                   document(screen("One", slice("A", 0, 0, 100, 100)) +
                            screen("Two", slice("B", 0, 0, 100, 100) + slice("C", 0, 0, 50, 50))),
                   "1920x1080 One/A:S4 Two/C:S4"},
        LayoutCase{"SameRegionToTheHalfPixel",
                   document(screen("S", slice("A", 0, 0, 100, 100) + slice("B", 0.2, 0, 100, 100) +
                                            slice("C", 0.3, 0, 100, 100))),
                   "1920x1080 S/A:S4 S/C:S4"},
        LayoutCase{"ScreenInsideAScreenIsNotAScreen",
                   document("<Screen name=\"Outer\"><guides>" +
                            screen("Inner", slice("I", 0, 0, 9, 9)) + "</guides><layers>" +
                            slice("A", 0, 0, 10, 10) + "</layers></Screen>"),
                   "1920x1080 Outer/A:S4"},
        LayoutCase{"ScreensDownToLevelThirteen",
                   wrap(12, screen("Deep", slice("A", 0, 0, 10, 10))) +
                       wrap(13, screen("TooDeep", slice("B", 0, 0, 20, 20))),
                   "10x10 Deep/A:S4"},
        LayoutCase{"CompositionSizeDownToLevelNine",
                   wrap(9, "<CurrentCompositionTextureSize width=\"640\" height=\"360\"/>") +
                       wrap(8, "<CurrentCompositionTextureSize width=\"800\" height=\"600\"/>"),
                   "800x600"},
        LayoutCase{"FirstCompositionSizeInDocumentOrder",
                   "<a><b><CurrentCompositionTextureSize width=\"100\" height=\"50\"/></b></a>"
                   "<CurrentCompositionTextureSize width=\"200\" height=\"70\"/>",
                   "100x50"},
        LayoutCase{"UnquotedCoordinateGivesNoPoint",
                   document(screen("S", "<Slice>" + params("Common", {{"Name", "A"}}) +
                                            "<InputRect><v x=0 y=\"0\"/><v x=\"10\" y=\"0\"/>"
                                            "<v x=\"10\" y=\"10\"/><v x=\"0\" y=\"10\"/>"
                                            "</InputRect></Slice>")),
                   "1920x1080"},
        LayoutCase{"NonFiniteCoordinatesAreSkipped",
                   document(screen("S", "<Polygon>" + params("Common", {{"Name", "P"}}) +
                                            "<InputContour><v x=\"nan\" y=\"1\"/><v x=\"0\" "
                                            "y=\"1e999\"/>" +
                                            vertices(kPentagon) + "</InputContour></Polygon>")),
                   "1920x1080 S/P:P5"}),
    [](const auto& info) { return std::string(info.param.label); });

// Expects strtod behaviour in the C locale. Leading blanks and a sign are skipped and trailing
// text such as "px" is ignored. A comma ends the number, so "1,5" reads 1. Hexadecimal is
// accepted, and text with no number gives 0.
TEST(AdvancedOutput, NumbersReadAsStrtodReadsThemInTheCLocale) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"12", 12}, {" +1.5e1px", 15}, {"-2.5", -2.5}, {"abc", 0}, {"", 0},
        {"1,5", 1}, {"0x10", 16},      {".5", 0.5},    {"\t7", 7}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(qx::textToDouble(text), value) << text;
    // Overflow gives infinity and "nan" gives NaN rather than 0. NonFiniteCoordinatesAreSkipped
    // shows that the reader drops such vertices.
    EXPECT_TRUE(std::isinf(qx::textToDouble("1e999")));
    EXPECT_TRUE(std::isnan(qx::textToDouble("nan")));
}

// The rect has only three points, so the polygon's quad can only come from the pentagon's bounding
// box.
TEST(AdvancedOutput, PolygonQuadIsTheContourBoundingBox) {
    SliceSet set;
    ASSERT_TRUE(qx::parseAdvancedOutput(
        document(
            screen("S", slice("Before", 0, 0, 5, 5) + layer("Polygon", "P",
                                                            inputRect({{0, 0}, {10, 0}, {10, 10}}) +
                                                                inputContour(kPentagon)))),
        set));
    ASSERT_EQ(set.slices.size(), 2u);
    const qx::Slice& p = set.slices[1];
    // kPentagon's box: x from 10 to 110, y from 0 to 80.
    const std::vector<Point> expected = corners(10, 0, 110, 80);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.quad[i].x, expected[i].x) << "corner " << i;
        EXPECT_EQ(p.quad[i].y, expected[i].y) << "corner " << i;
    }
    // The outline keeps all five contour points; only quad, min and max are reduced to the box.
    EXPECT_EQ(p.points.size(), kPentagon.size());
    EXPECT_EQ(p.min.x, 10);
    EXPECT_EQ(p.min.y, 0);
    EXPECT_EQ(p.max.x, 110);
    EXPECT_EQ(p.max.y, 80);
    EXPECT_TRUE(p.polygon);
    // index counts accepted slices from 1 in document order, so the polygon after Before is 2.
    EXPECT_EQ(p.index, 2);
    EXPECT_EQ(set.slices[0].index, 1);
}

TEST(AdvancedOutput, RectCornersKeepTheFileOrder) {
    // The corners start at the top right and run backwards, so any reordering by the reader would
    // show.
    const std::vector<Point> turned = {{100, 0}, {100, 50}, {0, 50}, {0, 0}};
    SliceSet set;
    // The fifth point {7, 7} must not be taken, because only the first four rect vertices count.
    ASSERT_TRUE(qx::parseAdvancedOutput(
        document(
            screen("S", layer("Slice", "A",
                              inputRect({turned[0], turned[1], turned[2], turned[3], {7, 7}})))),
        set));
    ASSERT_EQ(set.slices.size(), 1u);
    ASSERT_EQ(set.slices[0].points.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(set.slices[0].quad[i].x, turned[i].x) << "corner " << i;
        EXPECT_EQ(set.slices[0].quad[i].y, turned[i].y) << "corner " << i;
        EXPECT_EQ(set.slices[0].points[i].x, turned[i].x) << "point " << i;
        EXPECT_EQ(set.slices[0].points[i].y, turned[i].y) << "point " << i;
    }
}

// Every field holds a marker value, so the checks show that a failed parse writes nothing, not
// even partial slices.
TEST(AdvancedOutput, FailureLeavesTheSetUnchanged) {
    SliceSet set;
    set.path = "keep";
    set.width = 7;
    set.slices.resize(2);
    set.hash = 42;
    // The first text is a valid document followed by an attribute whose quote never closes. The
    // second ends inside a start tag.
    for (const std::string& text : {document(screen("S", slice("A", 0, 0, 9, 9))) + "<a x='1",
                                    std::string("<Screen name=\"S\"><layers><Slice")}) {
        EXPECT_FALSE(qx::parseAdvancedOutput(text, set));
        EXPECT_EQ(set.path, "keep");
        EXPECT_EQ(set.width, 7);
        EXPECT_EQ(set.slices.size(), 2u);
        EXPECT_EQ(set.hash, 42u);
    }
}

TEST(AdvancedOutput, EndingInsideACommentStillReads) {
    SliceSet set;
    const std::string text = document(screen("S", slice("A", 0, 0, 9, 9)));
    // A comment opened after the document and never closed is tolerated, and the Screen inside it
    // is not read.
    ASSERT_TRUE(qx::parseAdvancedOutput(text + "<!-- <Screen", set));
    EXPECT_EQ(summary(set), "1920x1080 S/A:S4");
}

TEST(AdvancedOutput, ScreenStopsOnceFourThousandNinetySixSlicesAreTaken) {
    std::string first;
    // Slice i spans x from i to i + 1, so all 5000 regions differ and only the cap can stop them.
    for (int i = 0; i < 5000; ++i)
        first += slice("A" + std::to_string(i), i, 0, i + 1, 1);
    const std::string second = slice("B0", 0, 10, 5, 20) + slice("B1", 0, 30, 5, 40);
    const std::string third = slice("C0", 0, 0, 1, 1) + slice("C1", 0, 50, 5, 60, "0") +
                              slice("C2", 0, 70, 5, 80) + slice("C3", 0, 90, 5, 99);
    SliceSet set;
    ASSERT_TRUE(qx::parseAdvancedOutput(
        document(screen("First", first) + screen("Second", second) + screen("Third", third)), set));
    // 4098 is 4096 from the first screen plus B0 and C2. The cap is checked after a slice is
    // accepted, so once the total reaches 4096 each later screen still takes its first accepted
    // slice and then stops, leaving out B1 and C3.
    ASSERT_EQ(set.slices.size(), 4098u);
    EXPECT_EQ(set.slices[4095].name, "A4095");
    // C0 repeats A0's region and C1 is disabled, so C2 is the third screen's first accepted slice.
    EXPECT_EQ(set.slices[4096].name, "B0");
    EXPECT_EQ(set.slices[4097].name, "C2");
    EXPECT_EQ(set.slices[4097].index, 4098);
}

TEST(AdvancedOutput, ContentHashFollowsSizeNamesAndOutlines) {
    // Parses into a fresh set and returns only its hash. A failed parse is reported by the
    // EXPECT_TRUE inside the lambda.
    const auto hashOf = [](const std::string& text) {
        SliceSet set;
        EXPECT_TRUE(qx::parseAdvancedOutput(text, set));
        return set.hash;
    };
    const std::string base =
        document(screen("S", slice("A", 0, 0, 100, 50) + slice("B", 5, 5, 9, 9)));
    const std::uint64_t h = hashOf(base);
    EXPECT_EQ(h, hashOf(base));
    // Screen names, ignored elements and layout of the text do not enter the hash.
    EXPECT_EQ(h, hashOf(document(screen("Other", slice("A", 0, 0, 100, 50) +
                                                     slice("B", 5, 5, 9, 9) + "<Mask/>"))));
    // Only the case of one slice name differs from base, so names enter the hash case-sensitively.
    EXPECT_NE(h, hashOf(document(screen("S", slice("A", 0, 0, 100, 50) + slice("b", 5, 5, 9, 9)))));
    // One coordinate changes from 50 to 51.
    EXPECT_NE(h, hashOf(document(screen("S", slice("A", 0, 0, 100, 51) + slice("B", 5, 5, 9, 9)))));
    // Same slices in swapped order, so order enters the hash.
    EXPECT_NE(h, hashOf(document(screen("S", slice("B", 5, 5, 9, 9) + slice("A", 0, 0, 100, 50)))));
    // Only the canvas size changes, to 1280x720.
    EXPECT_NE(h, hashOf(document(screen("S", slice("A", 0, 0, 100, 50) + slice("B", 5, 5, 9, 9)),
                                 1280, 720)));
}

// A layout as a host might save it for a show: four screens of 80 layers each, every fifth one
// a polygon, one disabled layer per screen, and the last screen repeating ten regions of the
// first.
struct ShowLayout {
    std::string text;
    std::vector<std::string> names;
    std::vector<std::string> screens;
    std::vector<std::size_t> pointCounts;
};

// Cells sit on a 20-column grid, 96 apart across and 67.5 apart down, with a quarter-pixel x
// offset. Every 90x60 layer therefore has its own region, except the fourth screen's first ten.
// Those reuse cells 0 to 9 of the first screen and are expected to be dropped as repeats.
ShowLayout makeShowLayout() {
    ShowLayout show;
    std::string screensText;
    // Added to every layer for the reader to pass over: an Output params group, a two-point
    // OutputRect and a warper block. The Output group must not affect names or enabling.
    const std::string filler =
        params("Output", {{"Flip", "0"}, {"Brightness", "0"}}) +
        "<OutputRect orientation=\"0\"><v x=\"0\" y=\"0\"/><v x=\"1\" y=\"0\"/></OutputRect>"
        "<Warper><Params name=\"Warper\"/><BezierWarper controlWidth=\"4\"/></Warper>";
    for (int s = 0; s < 4; ++s) {
        const std::string screenName = "Screen " + std::to_string(s + 1);
        std::string layers;
        for (int i = 0; i < 80; ++i) {
            const bool repeated = s == 3 && i < 10;
            // For s = 1 and i = 5 the cell is 85, placed at x = 5 * 96 + 0.25 = 480.25 and y = 4 *
            // 67.5 = 270.
            const int cell = repeated ? i : s * 80 + i;
            const double x = (cell % 20) * 96.0 + 0.25;
            const double y = (cell / 20) * 67.5;
            const std::string name = "L" + std::to_string(s) + "-" + std::to_string(i);
            const bool disabled = i == 40;
            const bool polygon = i % 5 == 0;
            std::string body = inputRect(corners(x, y, x + 90, y + 60)) + filler;
            if (polygon) {
                // Closed the way the host closes it, by repeating the first point.
                body += inputContour({{x + 20, y},
                                      {x + 70, y},
                                      {x + 90, y + 30},
                                      {x + 70, y + 60},
                                      {x + 20, y + 60},
                                      {x, y + 30},
                                      {x + 20, y}});
            }
            // Layer 40 of each screen is written with "0" and so is disabled. The expected lists
            // skip it and the repeats, leaving 79 slices on each of the first three screens and 69
            // on the last: 306 in all.
            layers += layer(polygon ? "Polygon" : "Slice", name, body, disabled ? "0" : "1");
            if (disabled || repeated) continue;
            show.names.push_back(name);
            show.screens.push_back(screenName);
            // Six points, because the seven-point contour ends on its first point, which the
            // reader trims.
            show.pointCounts.push_back(polygon ? 6 : 4);
        }
        screensText += screen(screenName, layers);
    }
    show.text = document(screensText, 1920, 1080);
    return show;
}

TEST(AdvancedOutput, ReadsAShowLayoutOfSeveralHundredSlices) {
    const ShowLayout show = makeShowLayout();
    SliceSet set;
    ASSERT_TRUE(qx::parseAdvancedOutput(show.text, set));
    // Equal sizes plus per-index names show that both the order and the filtering match.
    ASSERT_EQ(set.slices.size(), show.names.size());
    for (std::size_t i = 0; i < set.slices.size(); ++i) {
        const qx::Slice& s = set.slices[i];
        EXPECT_EQ(s.name, show.names[i]) << "slice " << i;
        EXPECT_EQ(s.screen, show.screens[i]) << "slice " << i;
        EXPECT_EQ(s.points.size(), show.pointCounts[i]) << "slice " << i;
        // index must run 1, 2, 3… with no gaps left by the dropped layers.
        EXPECT_EQ(s.index, static_cast<int>(i + 1));
        // The rect and the hexagon contour both span 90 by 60, so the box is the same whichever
        // outline was used.
        EXPECT_DOUBLE_EQ(s.max.x - s.min.x, 90.0) << "slice " << i;
        EXPECT_DOUBLE_EQ(s.max.y - s.min.y, 60.0) << "slice " << i;
    }
}

// Expected facts about one saved sample: the canvas size, the slice and polygon counts after
// filtering, and the screen and name of the first and last slice. These fields are empty when
// slices is 0.
struct SampleFile {
    const char* file;
    double width;
    double height;
    std::size_t slices;
    std::size_t polygons;
    const char* firstScreen;
    const char* firstName;
    const char* lastScreen;
    const char* lastName;
};

std::string readSample(const std::string& file) {
    // Binary mode keeps the saved line ends as they are. A file that cannot be opened yields an
    // empty string, which the test rejects with ASSERT_FALSE.
    std::ifstream in(std::string(QX_SAMPLE_DIR) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class AdvancedOutputSample : public ::testing::TestWithParam<SampleFile> {};

TEST_P(AdvancedOutputSample, ReadsAFileSavedByTheHost) {
    const SampleFile& sample = GetParam();
    const std::string text = readSample(sample.file);
    ASSERT_FALSE(text.empty()) << sample.file;
    SliceSet set;
    ASSERT_TRUE(qx::parseAdvancedOutput(text, set));
    EXPECT_EQ(set.width, sample.width);
    EXPECT_EQ(set.height, sample.height);
    ASSERT_EQ(set.slices.size(), sample.slices) << summary(set);
    std::size_t polygons = 0;
    for (const qx::Slice& s : set.slices)
        polygons += s.polygon ? 1 : 0;
    EXPECT_EQ(polygons, sample.polygons);
    // With no slices there is no front or back to compare.
    if (sample.slices == 0) return;
    EXPECT_EQ(set.slices.front().screen, sample.firstScreen);
    EXPECT_EQ(set.slices.front().name, sample.firstName);
    EXPECT_EQ(set.slices.back().screen, sample.lastScreen);
    EXPECT_EQ(set.slices.back().name, sample.lastName);
}

// Counts after disabled screens and layers and repeated regions are left out, as worked out
// from the files independently of this reader.
INSTANTIATE_TEST_SUITE_P(
    AdvancedOutput, AdvancedOutputSample,
    ::testing::Values(SampleFile{"projection-4-screens-polygons-3-disabled.xml", 1920, 1080, 4, 3,
                                 "Final Screen", "BG 2", "Final Screen", "Right Eye"},
                      SampleFile{"pixel-map-2-screens-27-slices-tall-canvas.xml", 4000, 8800, 25, 0,
                                 "PANTALLAS FRONT", "TOTEM R3", "TIRAS", "VIP L1"},
                      SampleFile{"ceiling-1-screen-slice-and-mask.xml", 1920, 1080, 1, 0,
                                 "Screen 1", "Slice 2", "Screen 1", "Slice 2"},
                      SampleFile{"live-file-preset-reference-only.xml", 1920, 1080, 0, 0, "", "",
                                 "", ""},
                      SampleFile{"stage-4-screens-ndi-shared-inputs.xml", 1920, 1080, 5, 0,
                                 "Cercle", "Compo", "LatCour", "latcour"},
                      SampleFile{"stage-7-screens-masks-shared-inputs-crlf.xml", 1920, 1080, 8, 0,
                                 "Eyes", "CompoDefaut", "Eyes VP", "Eye Jar"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores. The file name is cut at its
        // first dot and every other character becomes '_', so
        // "ceiling-1-screen-slice-and-mask.xml" gives "ceiling_1_screen_slice_and_mask".
        std::string name;
        for (const char* c = info.param.file; *c && *c != '.'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(AdvancedOutput, PolygonOutlinesOfASavedFile) {
    SliceSet set;
    ASSERT_TRUE(
        qx::parseAdvancedOutput(readSample("projection-4-screens-polygons-3-disabled.xml"), set));
    ASSERT_EQ(set.slices.size(), 4u);
    // Point counts of the four slices in order. Since a rect gives four points, the counts 24, 8
    // and 9 can only come from contours.
    const std::vector<std::size_t> expected = {4, 24, 8, 9};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(set.slices[i].points.size(), expected[i]) << set.slices[i].name;
}

} // namespace

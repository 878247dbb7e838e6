/*
 * Parses the text of an advanced-output XML file into a SliceSet: the composition texture size,
 * one Slice per enabled Slice or Polygon layer of each enabled screen, and a content hash. The
 * document is read once by readXml and then walked by node index through firstChild and
 * nextSibling links. findDescendant and collectScreens limit how deep their recursion goes. A
 * layer whose outline rounds to the same half-unit grid as an earlier one is dropped, so a region
 * routed by several screens appears once. A missing or nonpositive size falls back to the slices'
 * extent or to 1920 by 1080.
 */
#include "advanced_output_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <unordered_set>

namespace qx {

namespace {

// Levels count from the root's children, which are level 1.
constexpr int kCompositionSizeDepth = 9;
// Screens are looked for this many levels below the root; a screen nested deeper is never
// collected.
constexpr int kScreenDepth = 13;
// Reaching this many slices ends the current screen's layers; later screens still add one each.
constexpr std::size_t kSliceLimit = 4096;
// A slice narrower or shorter than this in either direction counts as having no usable region.
constexpr double kMinExtent = 0.5;
// A contour's closing point repeated at the end is dropped as a duplicate of the first.
constexpr double kClosingPointDistance = 0.000001;
// Used only when the file gives no positive size and no slice reaches past zero on that axis.
constexpr double kDefaultWidth = 1920;
constexpr double kDefaultHeight = 1080;

// FNV-1a with its own start value; bytes of numbers go least significant first on every host.
class Hash64 {
public:
    // Each byte is XORed in and then multiplied by the 64-bit FNV prime, so the result depends on
    // byte order.
    void addByte(unsigned char b) { value_ = (value_ ^ b) * 0x100000001b3ULL; }
    void addBytes(std::string_view bytes) {
        for (char c : bytes)
            addByte(static_cast<unsigned char>(c));
    }
    void addWord(std::uint64_t word) {
        for (int i = 0; i < 8; ++i)
            addByte(static_cast<unsigned char>(word >> (8 * i)));
    }
    // Hashes the raw bit pattern, so 0.0 and -0.0 give different values.
    void addDouble(double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        addWord(bits);
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0x14650fb0739d0383ULL;
};

// Nearest integer, halves away from zero, limited to the 64-bit range so that huge coordinates
// still give a defined value.
std::int64_t roundToInt64(double v) {
    // 2^63 is exact as a double. A rounded value at or above it, or below -2^63, would overflow
    // the cast, so it is clamped instead; for example, 1e19 gives the int64 maximum.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    const double r = std::round(v);
    if (r >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    if (r < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// Depth-first in document order, an element before its descendants.
std::int32_t findDescendant(const XmlDocument& doc, std::int32_t index, std::string_view name,
                            int levelsLeft) {
    // From the root with 9 levels, children down to level 9 are tested. The first match returns at
    // once, so a hit in an earlier sibling's subtree beats any later sibling.
    if (levelsLeft == 0) return -1;
    for (std::int32_t child = doc.nodes[index].firstChild; child >= 0;
         child = doc.nodes[child].nextSibling) {
        if (doc.name(child) == name) return child;
        const std::int32_t found = findDescendant(doc, child, name, levelsLeft - 1);
        if (found >= 0) return found;
    }
    return -1;
}

// Screens nested inside a screen are not screens of the setup.
void collectScreens(const XmlDocument& doc, std::int32_t index, int levelsLeft,
                    std::vector<std::int32_t>& screens) {
    // A Screen element is collected but not descended into.
    if (levelsLeft == 0) return;
    for (std::int32_t child = doc.nodes[index].firstChild; child >= 0;
         child = doc.nodes[child].nextSibling) {
        if (doc.name(child) == "Screen")
            screens.push_back(child);
        else
            collectScreens(doc, child, levelsLeft - 1, screens);
    }
}

bool isDisabled(const XmlDocument& doc, std::int32_t index, std::string_view group) {
    const std::optional<std::string> enabled = paramValue(doc, index, group, "Enabled");
    // Only an explicit "0" disables; a missing Enabled parameter or any other value counts as
    // enabled.
    return enabled && *enabled == "0";
}

std::string screenName(const XmlDocument& doc, std::int32_t screen) {
    // The Name parameter wins over the name attribute; a screen with neither gets an empty label.
    if (std::optional<std::string> name = paramValue(doc, screen, "Params", "Name"))
        return std::move(*name);
    return attribute(doc, screen, "name").value_or(std::string());
}

std::vector<Point> readContour(const XmlDocument& doc, std::int32_t layer) {
    const std::int32_t contourNode = childByName(doc, layer, "InputContour");
    if (contourNode < 0) return {};
    const std::int32_t pointsNode = childByName(doc, contourNode, "points");
    // Points come from a points child when there is one, otherwise straight from the InputContour
    // element.
    std::vector<Point> contour = readPoints(doc, pointsNode >= 0 ? pointsNode : contourNode);
    // Trailing points within a millionth of the first are popped while more than three remain, so
    // a triangle always keeps its three points.
    while (contour.size() > 3 &&
           std::hypot(contour.back().x - contour.front().x, contour.back().y - contour.front().y) <
               kClosingPointDistance)
        contour.pop_back();
    return contour;
}

// Builds the slice of one "Slice" or "Polygon" layer; false when it has no usable region.
bool readLayer(const XmlDocument& doc, std::int32_t layer, bool polygon, Slice& slice) {
    const std::int32_t rectNode = childByName(doc, layer, "InputRect");
    const std::vector<Point> rect =
        rectNode >= 0 ? readPoints(doc, rectNode) : std::vector<Point>{};
    const std::vector<Point> contour = polygon ? readContour(doc, layer) : std::vector<Point>{};

    // An InputRect with four or more points gives the quad from its first four points. Otherwise a
    // contour of three or more points gives its bounding box with corners ordered lo-lo, hi-lo,
    // hi-hi, lo-hi. For example, the contour (0,0),(10,0),(5,8) gives the quad
    // (0,0),(10,0),(10,8),(0,8).
    if (rect.size() >= 4) {
        std::copy_n(rect.begin(), 4, slice.quad.begin());
    } else if (contour.size() >= 3) {
        Point lo = contour.front();
        Point hi = contour.front();
        for (const Point& pt : contour) {
            lo = {std::min(lo.x, pt.x), std::min(lo.y, pt.y)};
            hi = {std::max(hi.x, pt.x), std::max(hi.y, pt.y)};
        }
        slice.quad = {Point{lo.x, lo.y}, Point{hi.x, lo.y}, Point{hi.x, hi.y}, Point{lo.x, hi.y}};
    } else {
        return false;
    }

    // A Polygon layer keeps its contour as the outline even when the quad came from InputRect. A
    // Slice layer, or a polygon without a usable contour, uses the four quad corners.
    if (polygon && contour.size() >= 3)
        slice.points = contour;
    else
        slice.points.assign(slice.quad.begin(), slice.quad.end());

    // points is never empty here: it holds either four corners or at least three contour points.
    slice.min = slice.max = slice.points.front();
    for (const Point& pt : slice.points) {
        slice.min = {std::min(slice.min.x, pt.x), std::min(slice.min.y, pt.y)};
        slice.max = {std::max(slice.max.x, pt.x), std::max(slice.max.y, pt.y)};
    }
    // For example, an outline spanning x from 0 to 0.4 is rejected, since 0.4 is below 0.5.
    if (slice.max.x - slice.min.x < kMinExtent || slice.max.y - slice.min.y < kMinExtent)
        return false;
    slice.polygon = polygon;
    return true;
}

// Outlines equal to the half pixel are the same region, whichever screen routes them.
std::uint64_t geometryHash(const std::vector<Point>& points) {
    Hash64 hash;
    for (const Point& pt : points) {
        // Doubling before rounding snaps each coordinate to a half-unit grid: 10.1 and 10.2 both
        // give 20 and hash alike, while 10.3 gives 21. Point order counts, so the same corners
        // listed in another order hash differently.
        hash.addWord(static_cast<std::uint64_t>(roundToInt64(2 * pt.x)));
        hash.addWord(static_cast<std::uint64_t>(roundToInt64(2 * pt.y)));
    }
    return hash.value();
}

#ifdef _WIN32
using NumericLocale = _locale_t;
NumericLocale makeCLocale() {
    return _create_locale(LC_NUMERIC, "C");
}
double strtodIn(const char* text, NumericLocale locale) {
    return _strtod_l(text, nullptr, locale);
}
#else
using NumericLocale = locale_t;
NumericLocale makeCLocale() {
    // Builds a new locale object with only the numeric category taken from "C". On failure it
    // returns null, and textToDouble then falls back to plain strtod.
    return newlocale(LC_NUMERIC_MASK, "C", NumericLocale{});
}
double strtodIn(const char* text, NumericLocale locale) {
    return strtod_l(text, nullptr, locale);
}
#endif

} // namespace

double textToDouble(const std::string& text) {
    // Created once per process and never changed or freed: a deliberate process-wide constant.
    static const NumericLocale cLocale = makeCLocale();
    // Without the C locale, strtod runs in the current locale, where a comma-decimal setting stops
    // reading at the ".".
    return cLocale ? strtodIn(text.c_str(), cLocale) : std::strtod(text.c_str(), nullptr);
}

std::optional<std::string> paramValue(const XmlDocument& doc, std::int32_t index,
                                      std::string_view group, std::string_view key) {
    // Every Params child is tried in order. A matching group that lacks the key does not end the
    // search, so a later Params with the same name is still examined.
    for (std::int32_t params = doc.nodes[index].firstChild; params >= 0;
         params = doc.nodes[params].nextSibling) {
        if (doc.name(params) != "Params") continue;
        const std::optional<std::string> groupName = attribute(doc, params, "name");
        if (!groupName || *groupName != group) continue;
        for (std::int32_t param = doc.nodes[params].firstChild; param >= 0;
             param = doc.nodes[param].nextSibling) {
            const std::optional<std::string> name = attribute(doc, param, "name");
            if (!name || *name != key) continue;
            // The first param with a matching name ends the search, even when it has no value
            // attribute.
            return attribute(doc, param, "value");
        }
    }
    return std::nullopt;
}

std::vector<Point> readPoints(const XmlDocument& doc, std::int32_t index) {
    std::vector<Point> points;
    for (std::int32_t child = doc.nodes[index].firstChild; child >= 0;
         child = doc.nodes[child].nextSibling) {
        // Only children named v count; other children, or a v missing either coordinate, are
        // skipped.
        if (doc.name(child) != "v") continue;
        const std::optional<std::string> x = attribute(doc, child, "x");
        const std::optional<std::string> y = attribute(doc, child, "y");
        if (!x || !y) continue;
        const Point pt{textToDouble(*x), textToDouble(*y)};
        // Infinite or NaN results, as from "inf" or "nan", are left out.
        if (std::isfinite(pt.x) && std::isfinite(pt.y)) points.push_back(pt);
    }
    return points;
}

bool parseAdvancedOutput(std::string_view text, SliceSet& set) {
    XmlDocument doc;
    // On a read failure set is returned untouched. Its width and height are not reset here, so a
    // file without a size keeps earlier positive values.
    if (!readXml(text, doc)) return false;
    set.slices.clear();

    const std::int32_t size =
        findDescendant(doc, 0, "CurrentCompositionTextureSize", kCompositionSizeDepth);
    // The size is taken only when both attributes exist; a zero or negative result is replaced
    // after the slices are read.
    if (size >= 0) {
        const std::optional<std::string> width = attribute(doc, size, "width");
        const std::optional<std::string> height = attribute(doc, size, "height");
        if (width && height) {
            set.width = textToDouble(*width);
            set.height = textToDouble(*height);
        }
    }

    std::vector<std::int32_t> screens;
    collectScreens(doc, 0, kScreenDepth, screens);
    std::unordered_set<std::uint64_t> regionsTaken;
    for (const std::int32_t screen : screens) {
        if (isDisabled(doc, screen, "Params")) continue;
        const std::string screenLabel = screenName(doc, screen);
        const std::int32_t layers = childByName(doc, screen, "layers");
        if (layers < 0) continue;
        for (std::int32_t layer = doc.nodes[layers].firstChild; layer >= 0;
             layer = doc.nodes[layer].nextSibling) {
            const std::string_view kind = doc.name(layer);
            if (kind != "Slice" && kind != "Polygon") continue;
            if (isDisabled(doc, layer, "Common")) continue;
            Slice slice;
            if (!readLayer(doc, layer, kind == "Polygon", slice)) continue;
            // The first layer with a given outline hash wins. A later duplicate is dropped before
            // its name is read, so only the first owner's name and screen survive.
            if (!regionsTaken.insert(geometryHash(slice.points)).second) continue;
            slice.name = paramValue(doc, layer, "Common", "Name").value_or(std::string());
            slice.screen = screenLabel;
            // index is 1-based and counts only kept slices, in the order they were kept.
            slice.index = static_cast<std::int32_t>(set.slices.size() + 1);
            set.slices.push_back(std::move(slice));
            // This leaves only the current screen's layer loop. Each later screen can still push
            // one slice before reaching this check again.
            if (set.slices.size() >= kSliceLimit) break;
        }
    }

    // Both dimensions are recomputed together even when only one was nonpositive. For example,
    // slices reaching (1280, 720) give 1280 by 720, and no slices give 1920 by 1080.
    if (set.width <= 0 || set.height <= 0) {
        double maxX = 0;
        double maxY = 0;
        for (const Slice& slice : set.slices) {
            maxX = std::max(maxX, slice.max.x);
            maxY = std::max(maxY, slice.max.y);
        }
        set.width = maxX > 0 ? maxX : kDefaultWidth;
        set.height = maxY > 0 ? maxY : kDefaultHeight;
    }

    // The content hash covers the size and each slice's name and exact points. It leaves out
    // screen labels, indexes and the polygon flag, and names go in with no separator.
    Hash64 hash;
    hash.addDouble(set.width);
    hash.addDouble(set.height);
    for (const Slice& slice : set.slices) {
        hash.addBytes(slice.name);
        for (const Point& pt : slice.points) {
            hash.addDouble(pt.x);
            hash.addDouble(pt.y);
        }
    }
    set.hash = hash.value();
    return true;
}

} // namespace qx

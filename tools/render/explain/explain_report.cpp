/*
 * Writes the text side of --explain: a table of the regions with their centre, size, share of the
 * picture and what would change their verdict, and a one-line note when windows of the clip stay
 * empty. Both work from verdicts already computed per region. The table lists only a limited
 * number of small regions and counts the rest, and the note names a single missed region but only
 * counts several.
 */
#include "explain_report.h"

#include <cmath>
#include <cstdio>

namespace qxrender {
namespace {

// Every pattern takes two doubles; callers whose pattern uses one pass 0 as the second. Output
// longer than 63 characters is cut off.
std::string format(const char* pattern, double a, double b) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// Left-aligns text to a column width. Longer text is left as it is and pushes the later columns
// along.
std::string pad(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string percent(double share) {
    // Shares below 0.1 % get three decimals: 0.0004 prints "0.040 %", and 0.25 prints "25.00 %".
    return format(share < 0.001 ? "%.3f %%" : "%.2f %%", share * 100, 0);
}

bool missedWindow(Verdict v) {
    // These are the verdicts the note counts as a window the clip has but the module leaves empty.
    return v == Verdict::Edge || v == Verdict::Beyond32 || v == Verdict::Beyond12;
}

} // namespace

std::string explainTable(const std::vector<RegionVerdict>& regions,
                         const panefill::WindowSettings& settings, bool highDetail, double seconds,
                         const panefill::GridGeometry& geometry) {
    // The pixel size is rebuilt from the cell size times the cell count, rounded.
    const int width = int(std::lround(geometry.cellW * geometry.gridW));
    const int height = int(std::lround(geometry.cellH * geometry.gridH));
    std::string out =
        format("the frame clip at %.2f s, measured in %.0f", seconds, geometry.gridW) +
        format(" x %.0f analysis cells over ", geometry.gridH, 0) + std::to_string(width) + "x" +
        std::to_string(height) + " pixels:\n";
    if (regions.empty()) {
        return out + "  no see-through region: nothing in the clip counts as a window with these "
                     "settings (\"Window From\", \"Threshold\")\n";
    }
    out += "  window     centre         size           share      what would change it\n";
    int small = 0;
    for (const RegionVerdict& r : regions) {
        // Only small regions are counted. Those past the limit are skipped here but still counted
        // for the closing line.
        if (r.verdict == Verdict::Small && ++small > kListedSmallRegions) continue;
        const std::string name =
            r.verdict == Verdict::Window ? std::to_string(r.number) : verdictWord(r.verdict);
        const std::string row =
            "  " + pad(name, 11) + pad(format("(%.0f, %.0f)", r.centreX, r.centreY), 15) +
            pad(std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + " px",
                15) +
            pad(percent(r.share), 11) + whatChangesIt(r, settings, highDetail);
        // Trailing spaces are trimmed, so a row whose last column is empty ends without blanks.
        out += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
    }
    // The closing line reports only how many small regions went unlisted, the count less the
    // limit.
    if (small > kListedSmallRegions) {
        out += "  and " + std::to_string(small - kListedSmallRegions) +
               " smaller regions below \"Min Area\"\n";
    }
    return out;
}

std::string emptyWindowsNote(const std::vector<RegionVerdict>& regions,
                             const panefill::WindowSettings& settings, double seconds) {
    int count = 0;
    const RegionVerdict* first = nullptr;
    for (const RegionVerdict& r : regions) {
        if (!missedWindow(r.verdict)) continue;
        // The first missed region is kept for the single-region note, while counting goes on.
        if (count++ == 0) first = &r;
    }
    if (first == nullptr) return "";
    const std::string at = format(" at %.2f s", seconds, 0);
    // With several missed regions, the note only counts them and points to the picture.
    if (count > 1) {
        return std::to_string(count) +
               " regions of the frame clip of at least \"Min Area\" stay empty" + at +
               " (the edge, or beyond the regions or windows the module takes); --explain "
               "why.png shows which and why";
    }
    const std::string where = percent(first->share) + " of the picture at " +
                              format("(%.0f, %.0f)", first->centreX, first->centreY);
    // The reason follows the verdict. Any other missed verdict falls to the last branch, the
    // 12-window limit.
    const std::string why =
        first->verdict == Verdict::Edge
            ? "it touches the picture's edge: " + whatChangesIt(*first, settings, false) +
                  " fills it"
        : first->verdict == Verdict::Beyond32
            ? "it is beyond the 32 largest regions the module measures"
            : "it is beyond the 12 windows the module fills";
    return "a window of the frame clip stays empty" + at + ", " + where + ": " + why +
           " (--explain why.png shows every region)";
}

} // namespace qxrender

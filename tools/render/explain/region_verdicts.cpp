/*
 * Turns the window finder's latest regions into one verdict each, for the explain table and
 * picture. judgeRegions takes the finder's own fit test through verdictOf. It then refines each
 * surviving candidate by whether the finder kept it and gave it a slot. placeRegion adds each
 * region's centre and pixel box, and the list is sorted with windows first. verdictWord and
 * whatChangesIt turn a verdict into the words the report prints, the latter using shareBelow to
 * suggest a "Min Area" value.
 */
#include "region_verdicts.h"

#include "windows/label_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qxrender {
namespace {

using panefill::RegionFit;

// A Candidate passed the size and edge tests, so it starts as Beyond32; judgeRegions raises it to
// Window or Beyond12 only if the finder kept it.
Verdict verdictOf(RegionFit fit) {
    switch (fit) {
    case RegionFit::Small:
        return Verdict::Small;
    case RegionFit::Large:
        return Verdict::Large;
    case RegionFit::Edge:
        return Verdict::Edge;
    case RegionFit::Candidate:
        break;
    }
    return Verdict::Beyond32;
}

// The cells' box in pixels: grid rows run upwards, pixels downwards.
void placeRegion(const panefill::WindowRegion& region, const panefill::GridGeometry& g,
                 RegionVerdict* v) {
    // Minima start past the grid and maxima at -1 so the first cell sets both; a region without
    // cells keeps this inverted box.
    int minCol = g.gridW, maxCol = -1, minRow = g.gridH, maxRow = -1;
    double sumX = 0, sumY = 0;
    for (const int32_t cell : region.cells) {
        const int row = cell / g.gridW, col = cell % g.gridW;
        minCol = std::min(minCol, col);
        maxCol = std::max(maxCol, col);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
        sumX += g.centreX(col);
        sumY += g.centreY(row);
    }
    // Keeps the division defined for a region with no cells, whose centre then stays at 0, 0.
    const double n = std::max<size_t>(region.cells.size(), 1);
    v->centreX = sumX / n;
    v->centreY = sumY / n;
    v->left = int(std::lround(minCol * g.cellW));
    v->right = int(std::lround((maxCol + 1) * g.cellW));
    // Rows count upwards, so the highest row gives the top pixel: with gridH 10, cellH 36 and rows
    // 2 to 4, top is (10-1-4)*36 = 180 and bottom is (10-2)*36 = 288.
    v->top = int(std::lround((g.gridH - 1 - maxRow) * g.cellH));
    v->bottom = int(std::lround((g.gridH - minRow) * g.cellH));
}

// A share rounded down to two significant digits, so that any value below it keeps the region.
std::string shareBelow(double share) {
    if (share <= 0) return "0";
    // Two significant digits: share 0.0374 has floor(log10) = -2, so digits is 3, scale 1000, and
    // floor(37.4)/1000 prints 0.037; shares of 10 or more get no decimals.
    const int digits = std::max(0, 1 - int(std::floor(std::log10(share))));
    const double scale = std::pow(10.0, digits);
    char text[32];
    // Rounding down rather than to nearest keeps the printed bound at or below the true share.
    std::snprintf(text, sizeof text, "%.*f", digits, std::floor(share * scale) / scale);
    return text;
}

} // namespace

std::vector<RegionVerdict> judgeRegions(const panefill::WindowFinder& finder,
                                        const panefill::GridGeometry& geometry,
                                        const panefill::WindowSettings& settings) {
    const std::vector<panefill::WindowRegion>& regions = finder.regions();
    const std::vector<int32_t>& kept = finder.keptRegions();
    const std::vector<int8_t>& slots = finder.slotOfRegion();
    std::vector<RegionVerdict> out;
    out.reserve(regions.size());
    for (int r = 0; r < int(regions.size()); ++r) {
        RegionVerdict v;
        v.region = r;
        v.cells = regions[r].area;
        v.share = double(v.cells) / geometry.cells();
        // The finder's own fit test, given the grid's cell count, "Min Area" and "Edge Windows",
        // decides size and edge.
        v.verdict = verdictOf(panefill::regionFit(regions[r], geometry.cells(), settings.minArea,
                                                  settings.edgeWindows));
        // Only candidates are looked up in kept; a kept region with no slot, or beyond the end of
        // slots, becomes Beyond12.
        if (v.verdict == Verdict::Beyond32 &&
            std::find(kept.begin(), kept.end(), r) != kept.end()) {
            const int slot = r < int(slots.size()) ? slots[r] : -1;
            v.verdict = slot >= 0 ? Verdict::Window : Verdict::Beyond12;
            // For Beyond12 the slot is -1, so number stays 0.
            v.number = slot + 1;
        }
        placeRegion(regions[r], geometry, &v);
        out.push_back(v);
    }
    // stable_sort keeps the finder's region order among dropped regions of equal size.
    std::stable_sort(out.begin(), out.end(), [](const RegionVerdict& a, const RegionVerdict& b) {
        const bool aWindow = a.verdict == Verdict::Window, bWindow = b.verdict == Verdict::Window;
        if (aWindow != bWindow) return aWindow;
        if (aWindow) return a.number < b.number;
        return a.cells > b.cells;
    });
    return out;
}

const char* verdictWord(Verdict verdict) {
    switch (verdict) {
    case Verdict::Window:
        return "window";
    case Verdict::Edge:
        return "edge";
    case Verdict::Small:
        return "small";
    case Verdict::Large:
        return "large";
    case Verdict::Beyond32:
        return "beyond 32";
    case Verdict::Beyond12:
        return "beyond 12";
    }
    // Reached only for a value outside the enum.
    return "";
}

std::string whatChangesIt(const RegionVerdict& region, const panefill::WindowSettings& settings,
                          bool highDetail) {
    switch (region.verdict) {
    case Verdict::Window:
        return "";
    case Verdict::Edge:
        return "--set \"Edge Windows=on\"";
    case Verdict::Small:
        // Fewer than three cells cannot be measured at any "Min Area", so the advice is finer
        // cells, unless High Detail is on already.
        if (region.cells < 3) {
            return highDetail ? "none: fewer than 3 analysis cells; make the window larger"
                              : "--set \"High Detail=on\" (finer cells), or a larger window";
        }
        char now[32];
        std::snprintf(now, sizeof now, "%g", settings.minArea);
        // For a region at share 0.0374 with "Min Area" 0.05 this reads "Min Area" below 0.037 (now
        // 0.05).
        return "\"Min Area\" below " + shareBelow(region.share) + " (now " + now + ")";
    case Verdict::Large:
        return "none: a window leaves at least 5 % of the picture as frame";
    case Verdict::Beyond32:
        return "none: only the 32 largest regions are measured; join or remove smaller ones";
    case Verdict::Beyond12:
        return "none: at most 12 windows are filled; remove one of them from the clip";
    }
    return "";
}

} // namespace qxrender

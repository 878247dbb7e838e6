#include "label_regions.h"

#include <algorithm>
#include <cstring>

namespace panefill {

namespace {

// Run finding skips eight cells at a time over stretches of equal mask bytes.
constexpr uint64_t kAllWindow = 0x0101010101010101ull;

int skipWhile(const uint8_t* row, int col, int end, uint64_t word, uint8_t value) {
    while (col + 8 <= end) {
        uint64_t w;
        std::memcpy(&w, row + col, 8);
        if (w != word) break;
        col += 8;
    }
    while (col < end && row[col] == value)
        ++col;
    return col;
}

// Runs of cells are written eight at a time by a loop of fixed length, which the compiler turns
// into vector stores even where it leaves an open-ended loop scalar.
void fillCells(int32_t* to, int32_t count, int32_t value) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (int k = 0; k < 8; ++k)
            to[i + k] = value;
    for (; i < count; ++i)
        to[i] = value;
}

// to[i] = first + i for i below count.
void countCells(int32_t* to, int32_t count, int32_t first) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (int k = 0; k < 8; ++k)
            to[i + k] = first + i + k;
    for (; i < count; ++i)
        to[i] = first + i;
}

// Links always point to an earlier run (joining hangs the later root under the earlier one, and
// path halving only shortens chains), so roots are the runs met first in the scan.
int32_t findRoot(std::vector<CellRun>& runs, int32_t i) {
    while (runs[i].link != i) {
        runs[i].link = runs[runs[i].link].link;
        i = runs[i].link;
    }
    return i;
}

void join(std::vector<CellRun>& runs, int32_t a, int32_t b) {
    a = findRoot(runs, a);
    b = findRoot(runs, b);
    if (a < b)
        runs[b].link = a;
    else if (b < a)
        runs[a].link = b;
}

} // namespace

void clearRegions(std::vector<WindowRegion>& regions, LabelScratch& scratch) {
    // Last record first, so that the next labelling hands region r the list region r had, which
    // already has the right capacity when the picture barely moved.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        it->cells.clear();
        scratch.spareCells.push_back(std::move(it->cells));
    }
    regions.clear();
}

// Two-pass labelling on runs: each row's runs are joined (union-find) with the runs of the row
// below that share a column, then every run takes the number of its root.
void labelRegions(const std::vector<uint8_t>& mask, int gridW, int gridH,
                  std::vector<int32_t>& cellRegion, std::vector<WindowRegion>& regions,
                  LabelScratch& scratch) {
    clearRegions(regions, scratch);
    cellRegion.resize(size_t(gridW) * gridH);
    std::vector<CellRun>& runs = scratch.runs;
    runs.clear();

    int32_t prevBegin = 0, prevEnd = 0;
    for (int row = 0; row < gridH; ++row) {
        const uint8_t* cells = mask.data() + size_t(row) * gridW;
        const int32_t rowStart = row * gridW;
        const int32_t begin = int32_t(runs.size());
        int32_t p = prevBegin;
        for (int col = 0;;) {
            col = skipWhile(cells, col, gridW, 0, 0);
            if (col >= gridW) break;
            const int first = col;
            col = skipWhile(cells, col, gridW, kAllWindow, 1);
            const int last = col - 1;
            const int32_t self = int32_t(runs.size());
            runs.push_back({rowStart + first, last - first + 1, self});
            // Runs of the row below overlapping columns first..last.
            const int32_t belowStart = rowStart - gridW;
            while (p < prevEnd && runs[p].start - belowStart + runs[p].length - 1 < first)
                ++p;
            int32_t q = p;
            while (q < prevEnd && runs[q].start - belowStart <= last)
                join(runs, self, q++);
            // The last overlapping run below may reach under the next run of this row too.
            if (q > p) p = q - 1;
        }
        prevBegin = begin;
        prevEnd = int32_t(runs.size());
    }

    // In scan order a run's link is an earlier run of its region, whose link already holds the
    // region index; a run linked to itself is a root and opens the next region.
    // Every cell is written once: the gap before each run with -1, the run with its region.
    int32_t* owner = cellRegion.data();
    int32_t written = 0;
    const int32_t runCount = int32_t(runs.size());
    for (int32_t i = 0; i < runCount; ++i) {
        CellRun& run = runs[i];
        int32_t r;
        if (run.link == i) {
            r = int32_t(regions.size());
            WindowRegion& region = regions.emplace_back();
            if (!scratch.spareCells.empty()) {
                region.cells = std::move(scratch.spareCells.back());
                scratch.spareCells.pop_back();
            }
        } else {
            r = runs[run.link].link;
        }
        run.link = r;
        WindowRegion& region = regions[r];
        fillCells(owner + written, run.start - written, -1);
        fillCells(owner + run.start, run.length, r);
        written = run.start + run.length;
        const size_t listed = region.cells.size();
        region.cells.resize(listed + run.length);
        countCells(region.cells.data() + listed, run.length, run.start);
        region.area += run.length;
        const int row = run.start / gridW;
        const int first = run.start - row * gridW;
        region.touchesEdge |=
            row == 0 || row == gridH - 1 || first == 0 || first + run.length == gridW;
    }
    fillCells(owner + written, int32_t(cellRegion.size()) - written, -1);
}

double leastRegionCells(int cells, float minArea) {
    return std::max(double(minArea) * cells, 3.0);
}

RegionFit regionFit(const WindowRegion& region, int cells, float minArea, bool edgeWindows) {
    if (region.area < leastRegionCells(cells, minArea)) return RegionFit::Small;
    if (region.area > 0.95 * cells) return RegionFit::Large;
    if (region.touchesEdge && !edgeWindows) return RegionFit::Edge;
    return RegionFit::Candidate;
}

void selectRegions(const std::vector<WindowRegion>& regions, int cells, float minArea,
                   bool edgeWindows, std::vector<int32_t>& kept) {
    kept.clear();
    for (int32_t r = 0; r < int32_t(regions.size()); ++r) {
        if (regionFit(regions[r], cells, minArea, edgeWindows) == RegionFit::Candidate)
            kept.push_back(r);
    }
    // Equal areas keep discovery order, so the result does not depend on the sort's whims.
    std::sort(kept.begin(), kept.end(), [&](int32_t a, int32_t b) {
        return regions[a].area != regions[b].area ? regions[a].area > regions[b].area : a < b;
    });
    if (kept.size() > size_t(kMaxKeptRegions)) kept.resize(kMaxKeptRegions);
}

} // namespace panefill

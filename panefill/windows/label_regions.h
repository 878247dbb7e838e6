// Joining window cells into 4-connected regions, and choosing the regions that may be windows.
#pragma once

#include "window_region.h"

#include <cstdint>
#include <vector>

namespace panefill {

// At most this many regions, the largest, are measured and can become windows.
constexpr int kMaxKeptRegions = 32;

// One horizontal run of window cells, as the labelling joins them.
struct CellRun {
    int32_t start = 0; // cell index of the run's first cell
    int32_t length = 0;
    int32_t link = 0; // union-find parent while joining, then the region index
};

// Working storage of the labelling, kept between calls so that a steady picture allocates
// nothing: the runs, and the cell lists of dropped records waiting to be reused.
struct LabelScratch {
    std::vector<CellRun> runs;
    std::vector<std::vector<int32_t>> spareCells;
};

// Empties regions, keeping each record's cell list (with its capacity) in scratch for reuse.
void clearRegions(std::vector<WindowRegion>& regions, LabelScratch& scratch);

// Joins the window cells of mask (gridW × gridH entries, 1 = window, 0 not) into 4-connected
// regions: cells touching only at a corner belong to different regions. Regions are numbered in
// the order a scan in cell-index order meets them, and each lists its cells in index order. On
// return cellRegion holds every cell's region index or -1, and regions holds one new record per
// region (area, touchesEdge and cells set, geometry zero). Previous records are dropped through
// clearRegions.
void labelRegions(const std::vector<uint8_t>& mask, int gridW, int gridH,
                  std::vector<int32_t>& cellRegion, std::vector<WindowRegion>& regions,
                  LabelScratch& scratch);

// Why a region may or may not be a window, before the limit of kMaxKeptRegions.
enum class RegionFit { Candidate, Small, Large, Edge };

// The fewest cells a window holds: minArea (a share of the grid's cells) of them, and 3.
double leastRegionCells(int cells, float minArea);

// The tests selectRegions makes, in this order: at least max(minArea × cells, 3) cells, at most
// 95 % of the grid, and, unless edgeWindows, not touching the grid's border.
RegionFit regionFit(const WindowRegion& region, int cells, float minArea, bool edgeWindows);

// Fills kept with the indices of the regions that may be windows, largest first, at most
// kMaxKeptRegions of them: the candidates by regionFit. minArea is a share of the grid's cells.
void selectRegions(const std::vector<WindowRegion>& regions, int cells, float minArea,
                   bool edgeWindows, std::vector<int32_t>& kept);

} // namespace panefill

/*
 * Runs the window finder's chain on one grid with fresh buffers: mask, labels, selection, then
 * measurement of the first kept region and, on request, a quad fit. Selection uses minArea 0 and
 * excludes border regions, and kept[0] is the largest kept region. findQuad reads the border cells
 * that measureRegion leaves in its scratch, so it has to follow that call.
 */
#include "largest_region.h"

#include "windows/label_regions.h"
#include "windows/quad_fit.h"
#include "windows/region_measure.h"
#include "windows/window_mask.h"

#include <vector>

namespace panefill::testing {

LargestRegion largestRegion(const CoverageGrid& grid, const GridGeometry& geometry, bool fitQuad) {
    std::vector<uint8_t> mask;
    std::vector<int32_t> cellRegion;
    std::vector<WindowRegion> regions;
    std::vector<int32_t> kept;
    LabelScratch labelScratch;
    updateWindowMask(grid, mask);
    labelRegions(mask, grid.width, grid.height, cellRegion, regions, labelScratch);
    selectRegions(regions, grid.cells(), 0, false, kept);
    LargestRegion result;
    // With nothing kept, kept and quadFound stay false and the region is default.
    if (kept.empty()) return result;

    std::vector<int32_t> ringMark(grid.cells(), -1);
    MeasureScratch measureScratch;
    WindowRegion& region = regions[kept[0]];
    measureRegion(region, kept[0], grid, geometry, cellRegion, ringMark, measureScratch);
    if (fitQuad) {
        QuadScratch quadScratch;
        result.quadFound = findQuad(region, kept[0], measureScratch.cells.border, grid, geometry,
                                    cellRegion, quadScratch);
    }
    result.kept = true;
    result.region = region;
    return result;
}

} // namespace panefill::testing

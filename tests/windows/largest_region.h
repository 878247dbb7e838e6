// The largest region of a coverage grid, labelled and measured the way the window finder does.
#pragma once

#include "windows/coverage_grid.h"
#include "windows/grid_geometry.h"
#include "windows/window_region.h"

namespace panefill::testing {

struct LargestRegion {
    WindowRegion region;
    bool kept = false;      // some region passed the size rules
    bool quadFound = false; // findQuad accepted four corners (only when asked for)
};

// Labels the grid (any size of region counts), measures the largest region and, with fitQuad,
// runs findQuad on it.
LargestRegion largestRegion(const CoverageGrid& grid, const GridGeometry& geometry, bool fitQuad);

} // namespace panefill::testing

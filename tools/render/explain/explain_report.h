// The words the render tool uses to say why windows are or are not filled.
#pragma once

#include "region_verdicts.h"

#include <string>
#include <vector>

namespace qxrender {

// At most this many regions under "Min Area" are listed one by one; the rest are counted.
constexpr int kListedSmallRegions = 12;

// The table --explain prints: a heading for the frame at seconds, then one row per region with
// its number or reason, centre, size in pixels and share of the picture, and what would change
// the outcome. A clip without any region says so in one line.
std::string explainTable(const std::vector<RegionVerdict>& regions,
                         const panefill::WindowSettings& settings, bool highDetail, double seconds,
                         const panefill::GridGeometry& geometry);

// The one note of an ordinary run: regions of at least "Min Area" that stay empty because they
// touch the edge or lie beyond a limit, which the picture alone does not show. Empty when there
// are none.
std::string emptyWindowsNote(const std::vector<RegionVerdict>& regions,
                             const panefill::WindowSettings& settings, double seconds);

} // namespace qxrender

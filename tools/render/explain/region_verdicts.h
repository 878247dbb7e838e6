// Why each region of window cells in the frame clip is filled by the module or dropped.
#pragma once

#include "windows/grid_geometry.h"
#include "windows/window_finder.h"

#include <string>
#include <vector>

namespace qxrender {

enum class Verdict {
    Window,   // filled, in the slot of its number
    Edge,     // touches the picture's edge while "Edge Windows" is off
    Small,    // below "Min Area", or too few cells to measure
    Large,    // above 95 % of the picture
    Beyond32, // not among the 32 largest candidates, which alone are measured
    Beyond12, // measured, but the twelve slots are taken
};

// One region as the table and the picture show it. Pixels count from the top-left corner.
struct RegionVerdict {
    Verdict verdict = Verdict::Small;
    int number = 0; // 1..12 for a window
    double centreX = 0, centreY = 0;
    int left = 0, top = 0, right = 0, bottom = 0; // the cells' box, right and bottom excluded
    int cells = 0;
    double share = 0; // of the grid's cells
    int region = 0;   // index into the finder's regions
};

// Each region of the finder's latest update, judged by the tests the finder makes, in their
// order: size, edge, the limit of measured regions, then the slots. Windows come first, by
// number, then the dropped regions, largest first.
std::vector<RegionVerdict> judgeRegions(const panefill::WindowFinder& finder,
                                        const panefill::GridGeometry& geometry,
                                        const panefill::WindowSettings& settings);

// "window", "edge", "small", "large", "beyond 32", "beyond 12".
const char* verdictWord(Verdict verdict);

// What setting would fill the region, or why none can; empty for a window. highDetail: whether
// "High Detail" is on already.
std::string whatChangesIt(const RegionVerdict& region, const panefill::WindowSettings& settings,
                          bool highDetail);

} // namespace qxrender

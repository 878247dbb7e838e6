// Where the regions lie that the finder saw but no window slot holds: regions at the grid's
// border, too small or too large, or beyond the slots. They may move like windows, and the check
// for windows that appear must not take their cells for new windows.
#pragma once

#include "window_region.h"

#include <array>
#include <cstdint>
#include <vector>

namespace panefill {

constexpr int kMostUntrackedBoxes = 32;

// Cells [x0, x1] × [y0, y1], both ends included, row 0 at the bottom.
struct CellBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

struct UntrackedBoxes {
    std::array<CellBox, kMostUntrackedBoxes> boxes{};
    int count = 0;
};

// The boxes of the kMostUntrackedBoxes largest regions whose slotOfRegion entry is -1 (one entry
// per region; a shorter list leaves the rest untracked), largest first. Allocates nothing.
void findUntrackedBoxes(const std::vector<WindowRegion>& regions,
                        const std::vector<int8_t>& slotOfRegion, int gridW, UntrackedBoxes& out);

} // namespace panefill

/*
 * Picks the largest regions that no slot follows and reports each one's bounding box in grid
 * cells. A region counts as untracked when slotOfRegion has no entry for it or a negative one; at
 * most kMostUntrackedBoxes survive, ordered by area, largest first.
 */
#include "untracked_boxes.h"

#include "cell_runs.h"

#include <algorithm>
#include <climits>

namespace panefill {

void findUntrackedBoxes(const std::vector<WindowRegion>& regions,
                        const std::vector<int8_t>& slotOfRegion, int gridW, UntrackedBoxes& out) {
    // The largest first, kept by insertion: the list is short and most regions are small.
    std::array<int32_t, kMostUntrackedBoxes> largest{};
    int count = 0;
    for (int32_t r = 0; r < int32_t(regions.size()); ++r) {
        if (size_t(r) < slotOfRegion.size() && slotOfRegion[size_t(r)] >= 0) continue;
        const int32_t area = regions[size_t(r)].area;
        // When full, a region no larger than the smallest kept is skipped, so on equal area the
        // earlier region stays.
        if (count == kMostUntrackedBoxes && regions[size_t(largest[count - 1])].area >= area) {
            continue;
        }
        // Once full, the shift starts at the last slot, so the smallest kept entry is the one
        // overwritten.
        int k = std::min(count, kMostUntrackedBoxes - 1);
        while (k > 0 && regions[size_t(largest[k - 1])].area < area) {
            largest[k] = largest[k - 1];
            --k;
        }
        largest[k] = r;
        count = std::min(count + 1, kMostUntrackedBoxes);
    }
    out.count = count;
    for (int k = 0; k < count; ++k) {
        CellBox box{gridW, INT_MAX, -1, -1};
        const std::vector<int32_t>& cells = regions[size_t(largest[k])].cells;
        forEachCellRun(cells, gridW, [&](int row, int firstCol, int lastCol, int) {
            box.x0 = std::min(box.x0, firstCol);
            box.x1 = std::max(box.x1, lastCol);
            box.y0 = std::min(box.y0, row);
            box.y1 = std::max(box.y1, row);
        });
        out.boxes[size_t(k)] = box;
    }
}

} // namespace panefill

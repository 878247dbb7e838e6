// Walking a list of cell indices as horizontal runs of consecutive cells.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace panefill {

// Calls run(row, firstCol, lastCol, firstPosition) for every maximal stretch of cells that follow
// each other in cells and in one grid row (gridW columns); firstPosition is the stretch's position
// in cells. Any order of cells works; a row-major list gives the fewest, longest runs, and a
// cell's column and row then cost one division per run instead of one per cell.
template <typename RunFn>
void forEachCellRun(const std::vector<int32_t>& cells, int gridW, RunFn&& run) {
    const int n = int(cells.size());
    const int32_t* c = cells.data();
    for (int i = 0; i < n;) {
        const int row = c[i] / gridW;
        const int firstCol = c[i] - row * gridW;
        // A run never passes its row's end. Cells i..j continue the run exactly when each equals
        // c[i] plus its distance from i, which lets long runs be confirmed eight cells at a time.
        const int limit = std::min(n, i + (gridW - firstCol));
        int j = i + 1;
        while (j + 8 <= limit) {
            int32_t mismatch = 0;
            for (int k = 0; k < 8; ++k)
                mismatch |= c[j + k] ^ (c[i] + (j + k - i));
            if (mismatch != 0) break;
            j += 8;
        }
        while (j < limit && c[j] == c[j - 1] + 1)
            ++j;
        run(row, firstCol, firstCol + (j - i) - 1, i);
        i = j;
    }
}

} // namespace panefill

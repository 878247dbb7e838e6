#include "window_mask.h"

#include "grid_geometry.h"

#include <cstring>

namespace panefill {

double updateWindowMask(const CoverageGrid& grid, std::vector<uint8_t>& mask) {
    const int cells = grid.cells();
    const uint8_t* bytes = grid.bytes.data();
    if (int(mask.size()) != cells) {
        mask.resize(cells);
        for (int i = 0; i < cells; ++i)
            mask[i] = isWindowCell(bytes[i]);
        return 0.0;
    }
    // Eight cells at a time: the top bit of each byte is its window state, and the changed states
    // are one bit per byte after the exclusive or.
    uint8_t* state = mask.data();
    constexpr uint64_t kLowBits = 0x0101010101010101ull;
    int changed = 0;
    int i = 0;
    for (; i + 8 <= cells; i += 8) {
        uint64_t coverage, before;
        std::memcpy(&coverage, bytes + i, 8);
        std::memcpy(&before, state + i, 8);
        const uint64_t now = (coverage >> 7) & kLowBits;
        // Each byte of the difference is 0 or 1; the multiply adds all eight into the top byte.
        changed += int(((now ^ before) * kLowBits) >> 56);
        std::memcpy(state + i, &now, 8);
    }
    for (; i < cells; ++i) {
        const uint8_t now = bytes[i] >> 7;
        changed += now ^ state[i];
        state[i] = now;
    }
    return cells > 0 ? double(changed) / cells : 0.0;
}

} // namespace panefill

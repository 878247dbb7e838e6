// The analysis grid as the CPU sees it.
#pragma once

#include <cstdint>
#include <vector>

namespace panefill {

// One coverage byte per analysis cell: 255 × the share of the cell that lies inside a
// see-through window. Cell i = row × width + col; row 0 is the bottom row of the picture (the
// order in which GL reads back from the lower-left corner), each row runs left to right.
struct CoverageGrid {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;

    int cells() const { return width * height; }
};

// Window number 1..12 per analysis cell, 0 = none; same indexing as CoverageGrid.
using LabelGrid = std::vector<uint8_t>;

} // namespace panefill

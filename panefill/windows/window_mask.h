// Which analysis cells are window, and how many changed since the previous extraction.
#pragma once

#include "coverage_grid.h"

#include <cstdint>
#include <vector>

namespace panefill {

// Writes the window state (1 window, 0 not) of every cell of grid into mask and returns the
// share of cells whose state differs from what mask held before. A mask of a different length
// (first extraction, new grid size) is resized first and yields 0. Allocates only when mask has to
// grow. Thread-safety: none; the caller owns both arguments.
double updateWindowMask(const CoverageGrid& grid, std::vector<uint8_t>& mask);

} // namespace panefill

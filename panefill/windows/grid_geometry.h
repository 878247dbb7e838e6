// Where the analysis cells lie in tracker coordinates, and what their coverage bytes mean.
#pragma once

#include <cstdint>

namespace panefill {

// A cell whose coverage byte has its top bit set (128 or more) counts as window.
inline bool isWindowCell(uint8_t coverage) {
    return coverage >= 128;
}

// The share of the cell inside a window: byte ÷ 255.
constexpr double kCoverageWeight = 0.00392156862745098;
inline double coverageWeight(uint8_t coverage) {
    return coverage * kCoverageWeight;
}

// An analysis grid of gridW × gridH cells laid over an output of outW × outH pixels. Row 0 is
// the bottom row while tracker y runs down, so rows are flipped on the way to pixels.
struct GridGeometry {
    int gridW = 0;
    int gridH = 0;
    double cellW = 1; // output pixels per cell
    double cellH = 1;

    // outW and outH must be positive, gridW and gridH at least 1.
    static GridGeometry of(int gridW, int gridH, int outW, int outH) {
        return {gridW, gridH, double(outW) / gridW, double(outH) / gridH};
    }

    int cells() const { return gridW * gridH; }
    double centreX(int col) const { return (col + 0.5) * cellW; }
    double centreY(int row) const { return (gridH - 1 - row + 0.5) * cellH; }
};

} // namespace panefill

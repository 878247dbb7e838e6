// The analysis pass's coverage rule worked out on the CPU, for tools that explain what the
// module measures without reaching into its GL side.
#pragma once

#include "coverage_grid.h"

#include <cstdint>

namespace panefill {

// A frame clip as the analysis samples it: premultiplied RGBA, rows bottom first, eight bits a
// channel (rgba8) or sixteen (rgba16, the machine's byte order); exactly one of them is set.
// Sampled with linear filtering, clamped at the edges, as hosts' input textures are.
struct ClipPixels {
    int width = 0;
    int height = 0;
    const uint8_t* rgba8 = nullptr;
    const uint16_t* rgba16 = nullptr;
};

// What "Window From" and "Threshold" tell the analysis.
struct CoverageRule {
    int windowFrom = 0; // option code of "Window From"
    float threshold = 0.5f;
};

// The coverage grid of gridW × gridH cells that the analysis program draws for clip: per cell
// the 6 × 6 taps, each weighted by the band of the chosen key, their mean as a byte. Worked out
// in single precision in the program's order of operations, with the texture filter's own
// rounding, so that the bytes are the GPU's.
CoverageGrid measureCoverage(const ClipPixels& clip, const CoverageRule& rule, int gridW,
                             int gridH);

} // namespace panefill

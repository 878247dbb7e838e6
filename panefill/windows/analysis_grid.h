// The coarse grid of analysis cells laid over the output.
#pragma once

#include <cstdint>

namespace panefill {

// Cells of the analysis grid and the output size in pixels they were made for.
struct AnalysisGrid {
    int gridW = 0;
    int gridH = 0;
    int outW = 0;
    int outH = 0;

    bool operator==(const AnalysisGrid& o) const {
        return gridW == o.gridW && gridH == o.gridH && outW == o.outW && outH == o.outH;
    }
    bool operator!=(const AnalysisGrid& o) const { return !(*this == o); }
};

constexpr int kGridColumns = 256;
constexpr int kGridColumnsHighDetail = 480;
constexpr int kGridMinRows = 9;
constexpr int kGridMaxRows = 960;

// The grid for a host viewport of viewportW × viewportH pixels. A viewport side of 0 counts as
// one pixel, so the result is always usable: 256 (or 480 with highDetail) columns and as many
// rows as keep the cells square, rounded half away from zero and limited to 9..960.
AnalysisGrid analysisGridFor(uint32_t viewportW, uint32_t viewportH, bool highDetail);

} // namespace panefill

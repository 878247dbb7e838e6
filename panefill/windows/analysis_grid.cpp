/*
 * Sizes the analysis grid from the host viewport: fixed columns, rows chosen to keep cells square.
 */
#include "analysis_grid.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace panefill {

namespace {

int outputSide(uint32_t viewportSide) {
    return static_cast<int>(std::clamp<uint32_t>(viewportSide, 1u, INT_MAX));
}

} // namespace

AnalysisGrid analysisGridFor(uint32_t viewportW, uint32_t viewportH, bool highDetail) {
    AnalysisGrid g;
    g.outW = outputSide(viewportW);
    g.outH = outputSide(viewportH);
    g.gridW = highDetail ? kGridColumnsHighDetail : kGridColumns;
    // Example: 1920 × 1080 at 256 columns gives 144 rows; outW is at least 1, so this never
    // divides by zero.
    const double rows = std::round(double(g.gridW) * g.outH / g.outW);
    g.gridH = int(std::clamp(rows, double(kGridMinRows), double(kGridMaxRows)));
    return g;
}

} // namespace panefill

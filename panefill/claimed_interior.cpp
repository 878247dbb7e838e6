#include "claimed_interior.h"

#include <algorithm>
#include <cmath>

namespace panefill {

namespace {

constexpr double kCellMargin = 0.01;

// The claim's box of slot s as the program tests it: |l| < m, where l is the offset from the
// centre turned into the slot's frame and divided by the half size.
struct ClaimBox {
    double cx, cy, c, s, ex, ey, mx, my;

    ClaimBox(const SlotUniforms& u, int slot, double cellWidth)
        : cx(u.c[slot][0]), cy(u.c[slot][1]), c(u.c[slot][2]), s(u.c[slot][3]),
          ex(std::max(double(u.e[slot][0]), 1.0)), ey(std::max(double(u.e[slot][1]), 1.0)),
          mx(1 + (0.35 * cellWidth + 1) / ex), my(1 + (0.35 * cellWidth + 1) / ey) {}

    // Inside by a pixel or more; false for anything not finite.
    bool wellInside(double x, double y) const {
        const double dx = x - cx, dy = y - cy;
        const double lx = (c * dx + s * dy) / ex;
        const double ly = (-s * dx + c * dy) / ey;
        return std::fabs(lx) < mx - 1 / ex && std::fabs(ly) < my - 1 / ey;
    }
};

int cellIndex(double v, int cells) {
    return int(std::clamp(std::floor(v), 0.0, double(cells - 1)));
}

bool usable(const std::array<float, 4>& out, const LabelView& labels) {
    return labels.bytes != nullptr && labels.width >= 1 && labels.height >= 1 && out[0] >= 1 &&
           out[1] >= 1 && out[3] > 0 && std::isfinite(out[3]);
}

} // namespace

bool claimsNothing(const SlotUniforms& slots, const std::array<float, 4>& out,
                   const LabelView& labels, const PixelRect& r) {
    if (!usable(out, labels)) return false;
    if (empty(r)) return true;
    const double w = std::min(double(out[0]), 1e8), h = std::min(double(out[1]), 1e8);
    // In cells: a pixel centre's position, and the neighbours' offset, which is a cell's width
    // in output pixels along both axes.
    const double cellsX = labels.width / w, cellsY = labels.height / h;
    const double reachX = out[3] * cellsX, reachY = out[3] * cellsY;
    const int k0 = cellIndex((r.x0 + 0.5) * cellsX - reachX - kCellMargin, labels.width);
    const int k1 = cellIndex((r.x1 - 0.5) * cellsX + reachX + kCellMargin, labels.width);
    const int j0 = cellIndex((r.y0 + 0.5) * cellsY - reachY - kCellMargin, labels.height);
    const int j1 = cellIndex((r.y1 - 0.5) * cellsY + reachY + kCellMargin, labels.height);
    for (int j = j0; j <= j1; ++j) {
        for (int k = k0; k <= k1; ++k) {
            const int label = labels.bytes[size_t(j) * labels.width + k];
            if (label >= 1 && label <= kWindowSlots && !(slots.e[label - 1][2] < 0.5f))
                return false;
        }
    }
    return true;
}

PixelRect claimedPart(const SlotUniforms& slots, int s, const std::array<float, 4>& out,
                      const LabelView& labels, const PixelRect& band, bool columns) {
    if (!usable(out, labels) || empty(band)) return {};
    const double w = std::min(double(out[0]), 1e8), h = std::min(double(out[1]), 1e8);
    const ClaimBox box(slots, s, out[3]);

    // Worked out as (across, along) = (x, y) for columns and (y, x) for rows.
    const int acrossCells = columns ? labels.width : labels.height;
    const int alongCells = columns ? labels.height : labels.width;
    const double acrossCell = columns ? w / labels.width : h / labels.height;
    const double alongCell = columns ? h / labels.height : w / labels.width;
    const int p0 = columns ? band.x0 : band.y0, p1 = columns ? band.x1 : band.y1;
    const int q0 = columns ? band.y0 : band.x0, q1 = columns ? band.y1 : band.x1;
    const auto inside = [&](double across, double along) {
        return columns ? box.wellInside(across, along) : box.wellInside(along, across);
    };
    const auto label = [&](int across, int along) {
        return columns ? labels.bytes[size_t(along) * labels.width + across]
                       : labels.bytes[size_t(across) * labels.width + along];
    };

    // The cells the band's pixel centres can fall in, counting both cells where a centre lies
    // within the margin of a border.
    const int k0 = cellIndex((p0 + 0.5) / acrossCell - kCellMargin, acrossCells);
    const int k1 = cellIndex((p1 - 0.5) / acrossCell + kCellMargin, acrossCells);
    const int j0 = cellIndex(q0 / alongCell, alongCells);
    const int j1 = cellIndex((q1 - 1) / alongCell, alongCells);

    const uint8_t number = uint8_t(s + 1);
    int bestFirst = 0, bestEnd = 0, runFirst = j0;
    for (int j = j0; j <= j1 + 1; ++j) {
        // The box is convex, so a row of cells lies inside when its four corners do.
        bool holds = j <= j1 && inside(k0 * acrossCell, j * alongCell) &&
                     inside((k1 + 1) * acrossCell, j * alongCell) &&
                     inside(k0 * acrossCell, (j + 1) * alongCell) &&
                     inside((k1 + 1) * acrossCell, (j + 1) * alongCell);
        for (int k = k0; holds && k <= k1; ++k)
            holds = label(k, j) == number;
        if (holds) continue;
        if (j - runFirst > bestEnd - bestFirst) {
            bestFirst = runFirst;
            bestEnd = j;
        }
        runFirst = j + 1;
    }
    if (bestEnd == bestFirst) return {};

    // Pixels whose centres lie inside the run's cells by the margin.
    const int first = std::max(q0, int(std::ceil((bestFirst + kCellMargin) * alongCell - 0.5)));
    const int end = std::min(q1, int(std::floor((bestEnd - kCellMargin) * alongCell - 0.5)) + 1);
    if (first >= end) return {};
    return columns ? PixelRect{p0, first, p1, end} : PixelRect{first, p0, end, p1};
}

} // namespace panefill

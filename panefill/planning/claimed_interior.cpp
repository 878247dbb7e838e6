#include "claimed_interior.h"

#include "compositing_geometry.h"
#include "largest_block.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace panefill {

namespace {

constexpr double kCellMargin = 0.01;

// A band wider than this many cells across has no claimed part.
constexpr int kMostCellsAcross = 1024;

// The claim's box of slot s as the program tests it: |l| < m, where l is the offset from the
// centre turned into the slot's frame and divided by the half size.
struct ClaimBox {
    double cx, cy, c, s, ex, ey, mx, my;

    ClaimBox(const SlotUniforms& u, int slot, double cellWidth)
        : cx(u.c[slot][0]), cy(u.c[slot][1]), c(u.c[slot][2]), s(u.c[slot][3]),
          ex(std::max(double(u.e[slot][0]), 1.0)), ey(std::max(double(u.e[slot][1]), 1.0)),
          mx(1 + claimMargin(cellWidth) / ex), my(1 + claimMargin(cellWidth) / ey) {}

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
            if (label >= 1 && label <= kWindowSlots && slots.mayClaim(label - 1)) return false;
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
    const int across = k1 - k0 + 1;
    if (across > kMostCellsAcross) return {};

    // The largest block of cells that hold, by the histogram of how many cells hold in a row
    // along, ending at each row. The box is convex, so a block lies inside when the corners of
    // its cells do. Ties go to the wider block, which keeps the band's whole width where it can.
    std::array<int, kMostCellsAcross + 1> height{};
    std::array<int, kMostCellsAcross + 1> stack{};
    // The corners inside along a row border, k0 + lo .. k0 + hi: an interval, since the box is
    // convex, found from both ends.
    struct Span {
        int lo, hi;
    };
    const auto insideSpan = [&](int j) {
        Span span{0, across};
        while (span.lo <= across && !inside((k0 + span.lo) * acrossCell, j * alongCell))
            ++span.lo;
        while (span.hi >= span.lo && !inside((k0 + span.hi) * acrossCell, j * alongCell))
            --span.hi;
        return span;
    };
    Span below = insideSpan(j0);
    Block best;
    int bestEnd = 0;
    for (int j = j0; j <= j1; ++j) {
        const Span above = insideSpan(j + 1);
        const int lo = std::max(below.lo, above.lo), hi = std::min(below.hi, above.hi);
        for (int k = 0; k < across; ++k) {
            const bool holds = k >= lo && k + 1 <= hi && label(k0 + k, j) == number;
            height[size_t(k)] = holds ? height[size_t(k)] + 1 : 0;
        }
        const Block block = largestBlock(height.data(), across, stack.data());
        if (betterBlock(block, best)) {
            best = block;
            bestEnd = j + 1;
        }
        below = above;
    }
    if (best.cells == 0) return {};

    // Pixels whose centres lie inside the block's cells by the margin; at the band's sides, its
    // own pixels.
    const auto firstPixel = [](int cell, double size, int limit) {
        return std::max(limit, int(std::ceil((cell + kCellMargin) * size - 0.5)));
    };
    const auto endPixel = [](int cell, double size, int limit) {
        return std::min(limit, int(std::floor((cell - kCellMargin) * size - 0.5)) + 1);
    };
    const int a0 = best.k0 == 0 ? p0 : firstPixel(k0 + best.k0, acrossCell, p0);
    const int a1 = best.k1 == across ? p1 : endPixel(k0 + best.k1, acrossCell, p1);
    const int first = firstPixel(bestEnd - best.height, alongCell, q0);
    const int end = endPixel(bestEnd, alongCell, q1);
    if (first >= end || a0 >= a1) return {};
    return columns ? PixelRect{a0, first, a1, end} : PixelRect{first, a0, end, a1};
}

} // namespace panefill

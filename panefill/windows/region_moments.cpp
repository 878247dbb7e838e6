#include "region_moments.h"

#include "angles.h"
#include "cell_runs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace panefill {

namespace {

constexpr double kQuarterTurn = kPi / 2;

// Coverage bytes summed with their column and row powers: exact in integers (at most 255 × 960²
// × 460,800 < 2^63), and turned into pixel moments once per region.
struct ByteMoments {
    int64_t b = 0, bc = 0, bcc = 0, br = 0, brr = 0, bcr = 0;

    void add(int64_t byte, int64_t col, int64_t row) {
        b += byte;
        bc += byte * col;
        bcc += byte * col * col;
        br += byte * row;
        brr += byte * row * row;
        bcr += byte * col * row;
    }
};

// 0 + 1 + … + n and 0² + 1² + … + n², both 0 for n = -1.
constexpr int64_t sumTo(int64_t n) {
    return n * (n + 1) / 2;
}
constexpr int64_t sumOfSquaresTo(int64_t n) {
    return n * (n + 1) * (2 * n + 1) / 6;
}

// With x = (col + 0.5)·cellW and y = (h - row)·cellH, h = gridH - 0.5, and w = byte ÷ 255.
void addToRegion(WindowRegion& region, const ByteMoments& m, const GridGeometry& geometry) {
    const double h = geometry.gridH - 0.5;
    const double b = double(m.b), bc = double(m.bc), bcc = double(m.bcc);
    const double br = double(m.br), brr = double(m.brr), bcr = double(m.bcr);
    const double w = geometry.cellW, ht = geometry.cellH;
    region.weightSum += kCoverageWeight * b;
    region.sumX += kCoverageWeight * w * (bc + 0.5 * b);
    region.sumY += kCoverageWeight * ht * (h * b - br);
    region.sumXX += kCoverageWeight * w * w * (bcc + bc + 0.25 * b);
    region.sumYY += kCoverageWeight * ht * ht * (h * h * b - 2 * h * br + brr);
    region.sumXY += kCoverageWeight * w * ht * (h * bc - bcr + 0.5 * h * b - 0.5 * br);
}

} // namespace

void accumulateMoments(WindowRegion& region, int32_t mark, const CoverageGrid& grid,
                       const GridGeometry& geometry, const std::vector<int32_t>& cellRegion,
                       std::vector<int32_t>& ringMark, MeasuredCells& measured) {
    const int gridW = geometry.gridW;
    const int gridH = geometry.gridH;
    const uint8_t* bytes = grid.bytes.data();
    const int32_t* owner = cellRegion.data();
    int32_t* stamp = ringMark.data();
    measured.ring.clear();
    measured.border.clear();
    ByteMoments sums;
    // Measures n, a cell outside every region, unless this region's ring has it already.
    const auto ring = [&](int32_t n, int col, int row) {
        if (stamp[n] == mark) return;
        stamp[n] = mark;
        measured.ring.push_back(n);
        sums.add(bytes[n], col, row);
    };
    forEachCellRun(region.cells, gridW, [&](int row, int firstCol, int lastCol, int) {
        const int32_t rowStart = row * gridW;
        const int32_t* below = row > 0 ? owner + rowStart - gridW : nullptr;
        const int32_t* above = row < gridH - 1 ? owner + rowStart + gridW : nullptr;
        // Along a run the row is fixed: sum bytes and byte·col, bring in the row once per run.
        // Inside a window nearly every byte is 255, so the run is taken as fully covered, in
        // closed form, less what its cells lack of 255; stretches of eight full cells lack nothing.
        const uint8_t* line = bytes + rowStart;
        int64_t lack = 0, lackC = 0, lackCC = 0;
        for (int col = firstCol; col <= lastCol;) {
            uint64_t eight;
            if (col + 8 <= lastCol + 1) {
                std::memcpy(&eight, line + col, 8);
                if (eight == ~uint64_t(0)) {
                    col += 8;
                    continue;
                }
            }
            const int64_t missing = 255 - line[col];
            lack += missing;
            lackC += missing * col;
            lackCC += missing * col * col;
            ++col;
        }
        const int64_t b = 255 * (lastCol - firstCol + 1) - lack;
        const int64_t bc = 255 * (sumTo(lastCol) - sumTo(firstCol - 1)) - lackC;
        const int64_t bcc = 255 * (sumOfSquaresTo(lastCol) - sumOfSquaresTo(firstCol - 1)) - lackCC;
        // Eight cells strictly inside the run with region cells above and below them are no
        // border cells and bring in no ring: the common case, settled without a branch per cell.
        // Owners are -1 or a region index, so a negative one shows in the sign of their or.
        const auto enclosedEight = [&](int col) {
            int32_t owners = 0;
            for (int k = 0; k < 8; ++k)
                owners |= below[col + k] | above[col + k];
            return owners >= 0;
        };
        const bool enclosedRow = below && above;
        for (int col = firstCol; col <= lastCol; ++col) {
            if (enclosedRow && col > firstCol && col + 8 <= lastCol && enclosedEight(col)) {
                col += 7;
                continue;
            }
            // Inside a run the left and right neighbours are the run's own cells.
            bool border = false;
            if (col == firstCol && col > 0 && owner[rowStart + col - 1] == -1) {
                border = true;
                ring(rowStart + col - 1, col - 1, row);
            }
            if (col == lastCol && col < gridW - 1 && owner[rowStart + col + 1] == -1) {
                border = true;
                ring(rowStart + col + 1, col + 1, row);
            }
            if (below && below[col] == -1) {
                border = true;
                ring(rowStart - gridW + col, col, row - 1);
            }
            if (above && above[col] == -1) {
                border = true;
                ring(rowStart + gridW + col, col, row + 1);
            }
            if (border) measured.border.push_back(rowStart + col);
        }
        sums.b += b;
        sums.bc += bc;
        sums.bcc += bcc;
        sums.br += b * row;
        sums.brr += b * row * row;
        sums.bcr += bc * row;
    });
    addToRegion(region, sums, geometry);
}

Moments momentsOf(const WindowRegion& region, const GridGeometry& geometry) {
    Moments m;
    m.cx = region.sumX / region.weightSum;
    m.cy = region.sumY / region.weightSum;
    m.cxx = region.sumXX / region.weightSum - m.cx * m.cx + geometry.cellW * geometry.cellW / 12;
    m.cyy = region.sumYY / region.weightSum - m.cy * m.cy + geometry.cellH * geometry.cellH / 12;
    m.cxy = region.sumXY / region.weightSum - m.cx * m.cy;
    return m;
}

PrincipalAxes principalAxes(const Moments& m) {
    const double t = m.cxx + m.cyy;
    const double d = t * t * 0.25 - (m.cxx * m.cyy - m.cxy * m.cxy);
    const double root = d > 0 ? std::sqrt(d) : 0.0;
    PrincipalAxes axes;
    axes.major = t * 0.5 + root;
    axes.minor = std::max(t * 0.5 - root, 1e-9);
    axes.elongation = std::sqrt(axes.major / axes.minor);
    axes.angle = 0.5 * std::atan2(2 * m.cxy, m.cxx - m.cyy);
    return axes;
}

double foldQuarterTurn(double theta) {
    while (theta > kQuarterTurn / 2)
        theta -= kQuarterTurn;
    while (theta <= -kQuarterTurn / 2)
        theta += kQuarterTurn;
    return theta;
}

} // namespace panefill

#include "edge_angle.h"

#include "cell_runs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace panefill {

namespace {

// One byte in each lane of a 64-bit word: a byte times this repeats it eight times.
constexpr uint64_t kByteLanes = 0x0101010101010101ull;

// Votes within 0.9 rad of the resultant refine it: cos(φ - φ0) > cos 0.9.
const double kNearVote = std::cos(0.9);

struct EdgeVotes {
    double scaleX, scaleY; // byte sums to weights per pixel along x and y
    double minSquared;     // least squared gradient that votes
    std::vector<EdgeSample>& samples;
    double total = 0, sumCos = 0, sumSin = 0;

    void add(int dx, int dy) {
        const double gx = dx * scaleX;
        const double gy = dy * scaleY;
        const double squared = gx * gx + gy * gy;
        if (squared < minSquared) return;
        // (gx + i·gy)⁴ ÷ |g|⁴ is the unit vector at four times the gradient's direction.
        const double re2 = gx * gx - gy * gy;
        const double im2 = 2 * gx * gy;
        const double m = std::sqrt(squared);
        const double unit = 1 / (squared * squared);
        const EdgeSample s{(re2 * re2 - im2 * im2) * unit, 2 * re2 * im2 * unit, m};
        samples.push_back(s);
        total += m;
        sumCos += m * s.cos;
        sumSin += m * s.sin;
    }
};

// Sobel sums of the cell at c in byte units; both 0 inside flat coverage.
inline void sobel(const uint8_t* bytes, int32_t c, int gridW, int& dx, int& dy) {
    const uint8_t* below = bytes + c - gridW;
    const uint8_t* here = bytes + c;
    const uint8_t* above = bytes + c + gridW;
    dx = 2 * here[1] + below[1] + above[1] - below[-1] - 2 * here[-1] - above[-1];
    dy = 2 * below[0] + below[-1] + below[1] - 2 * above[0] - above[-1] - above[1];
}

} // namespace

bool edgeGradientAngle(const CoverageGrid& grid, const GridGeometry& geometry,
                       const std::vector<int32_t>& regionCells,
                       const std::vector<int32_t>& ringCells, std::vector<EdgeSample>& samples,
                       double& angle) {
    const int gridW = geometry.gridW;
    const int gridH = geometry.gridH;
    const uint8_t* bytes = grid.bytes.data();
    const double cellMin = std::min(geometry.cellW, geometry.cellH);
    samples.clear();
    // Byte sums are exact in integers; one scale per axis turns them into weights per pixel.
    EdgeVotes votes{kCoverageWeight / geometry.cellW, kCoverageWeight / geometry.cellH,
                    (0.2 / cellMin) * (0.2 / cellMin), samples};
    int dx = 0, dy = 0;
    forEachCellRun(regionCells, gridW, [&](int row, int firstCol, int lastCol, int) {
        if (row == 0 || row == gridH - 1) return;
        const int32_t rowStart = row * gridW;
        const int end = std::min(lastCol, gridW - 2);
        const int begin = std::max(firstCol, 1);
        if (begin > end) return;
        // Sliding along the row, each column's smoothed sum (1 2 1 down the column) and its
        // difference (below minus above) are made once and used by three cells.
        const uint8_t* below = bytes + rowStart - gridW;
        const uint8_t* here = bytes + rowStart;
        const uint8_t* above = bytes + rowStart + gridW;
        const auto sum = [&](int col) { return below[col] + 2 * here[col] + above[col]; };
        const auto diff = [&](int col) { return below[col] - above[col]; };
        // Most cells lie inside a window or outside it, where the 3 × 3 neighbourhood is one
        // value and the gradient vanishes: eight such cells are passed over at once when the ten
        // columns around them are all equal in the three rows.
        const auto flatEight = [&](int col) {
            const uint64_t value = here[col] * kByteLanes;
            uint64_t differs = 0;
            for (const uint8_t* line : {below, here, above}) {
                uint64_t left, right;
                std::memcpy(&left, line + col - 1, 8);
                std::memcpy(&right, line + col + 1, 8);
                differs |= (left ^ value) | (right ^ value);
            }
            return differs == 0;
        };
        int sumLeft = sum(begin - 1), sumHere = sum(begin);
        int diffLeft = diff(begin - 1), diffHere = diff(begin);
        for (int col = begin; col <= end; ++col) {
            if (col + 7 <= end && flatEight(col)) {
                // Columns col + 7 and col + 8 are flat too: sums of four times the value, no
                // difference.
                sumLeft = sumHere = 4 * here[col];
                diffLeft = diffHere = 0;
                col += 7;
                continue;
            }
            const int sumRight = sum(col + 1);
            const int diffRight = diff(col + 1);
            dx = sumRight - sumLeft;
            dy = diffLeft + 2 * diffHere + diffRight;
            if (dx != 0 || dy != 0) votes.add(dx, dy);
            sumLeft = sumHere;
            sumHere = sumRight;
            diffLeft = diffHere;
            diffHere = diffRight;
        }
    });
    for (const int32_t c : ringCells) {
        const int row = c / gridW;
        const int col = c - row * gridW;
        if (col == 0 || col == gridW - 1 || row == 0 || row == gridH - 1) continue;
        sobel(bytes, c, gridW, dx, dy);
        if (dx != 0 || dy != 0) votes.add(dx, dy);
    }
    const double total = votes.total, sumCos = votes.sumCos, sumSin = votes.sumSin;
    const double resultant = std::hypot(sumCos, sumSin);
    if (samples.empty() || total <= 0 || resultant / total <= 0.2) return false;
    const double cos0 = sumCos / resultant;
    const double sin0 = sumSin / resultant;
    double nearCos = 0, nearSin = 0;
    for (const EdgeSample& s : samples) {
        if (s.cos * cos0 + s.sin * sin0 <= kNearVote) continue;
        nearCos += s.weight * s.cos;
        nearSin += s.weight * s.sin;
    }
    angle = 0.25 * std::atan2(nearSin, nearCos);
    return true;
}

} // namespace panefill

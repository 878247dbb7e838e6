#include "motion_plan.h"

#include "slot_box.h"

#include <algorithm>
#include <cmath>

namespace panefill {

namespace {

// The largest distance between matching corners of the two boxes of slot s; infinite when either
// cannot be worked out.
double cornerGap(const SlotUniforms& a, const SlotUniforms& b, int s) {
    Point p[4], q[4];
    if (!boxCorners(a, s, a.e[s][0], a.e[s][1], p) || !boxCorners(b, s, b.e[s][0], b.e[s][1], q)) {
        return INFINITY;
    }
    double gap = 0;
    for (int k = 0; k < 4; ++k)
        gap = std::max(gap, std::hypot(p[k].x - q[k].x, p[k].y - q[k].y));
    return gap;
}

} // namespace

void planMotion(const SlotUniforms& analysed, const SlotUniforms& extrapolated,
                const std::array<double, kWindowSlots>& framesSince,
                const std::array<double, kWindowSlots>& speed,
                const std::array<bool, kWindowSlots>& known, const MotionGrid& grid,
                MotionPlan& plan) {
    plan = MotionPlan{};
    const double cell = std::max(grid.cellW, grid.cellH);
    // The cells holding the box of slot s grown by grow pixels, one more either side; false when
    // that cannot be worked out.
    const auto cellsAround = [&](int s, double grow, std::array<int, 4>& cells) {
        Point corner[4];
        if (!std::isfinite(grow) ||
            !boxCorners(analysed, s, analysed.e[s][0] + grow, analysed.e[s][1] + grow, corner)) {
            return false;
        }
        double x0 = corner[0].x, x1 = x0, y0 = corner[0].y, y1 = y0;
        for (const Point& p : corner) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        const auto low = [](double v, double size, int cells) {
            return int(std::clamp(std::floor(v / size) - 1, 0.0, double(cells)));
        };
        const auto high = [](double v, double size, int cells) {
            return int(std::clamp(std::ceil(v / size) + 1, 0.0, double(cells)));
        };
        cells = {low(x0, grid.cellW, grid.gridW), low(y0, grid.cellH, grid.gridH),
                 high(x1, grid.cellW, grid.gridW), high(y1, grid.cellH, grid.gridH)};
        return cells[0] < cells[2] && cells[1] < cells[3];
    };
    for (int s = 0; s < kWindowSlots; ++s) {
        if (!analysed.drawn(s)) continue;
        // The rates moved the window gap pixels since its analysis; the split draw leaves it room
        // to turn back from there, or to go on a little faster than it did.
        const double gap = cornerGap(analysed, extrapolated, s);
        const double frames = std::max(framesSince[s], 1.0);
        const double pace = std::max(gap, speed[s] * frames);
        plan.planned[s] = float(pace > 0 ? kPlannedSlack * pace + cell : 0.0);
        if (!std::isfinite(plan.planned[s])) plan.planned[s] = INFINITY;
        // Cells beyond the most a window may move, so that the coverage of one that moved
        // that far is still searched whole.
        const double reach = kMostCornerSpeed * frames + kSearchCells * cell;
        if (!known[s] || !cellsAround(s, reach, plan.search[s]) ||
            !cellsAround(s, kEdgeBand * cell, plan.edge[s])) {
            continue;
        }
        plan.reach[s] = float(reach);
        plan.measured[s] = true;
    }
    // A measured window's coverage is told from every other drawn window's, measured or still.
    for (int s = 0; s < kWindowSlots; ++s) {
        for (int t = 0; t < kWindowSlots && plan.measured[s]; ++t) {
            if (t != s && analysed.drawn(t)) plan.neighbours[s] |= 1 << t;
        }
    }
}

SlotUniforms withReach(const SlotUniforms& slots, const std::array<float, kWindowSlots>& reach,
                       double grow) {
    SlotUniforms u = slots;
    for (int s = 0; s < kWindowSlots; ++s) {
        if (!u.drawn(s) || reach[s] == 0) continue;
        const double by = grow * reach[s];
        for (int i = 0; i < 2; ++i)
            u.e[s][i] = float(std::max(double(u.e[s][i]) + by, 0.0));
    }
    return u;
}

} // namespace panefill

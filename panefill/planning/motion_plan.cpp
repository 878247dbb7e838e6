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

bool meet(const std::array<int, 4>& a, const std::array<int, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

} // namespace

void planMotion(const SlotUniforms& analysed, const SlotUniforms& extrapolated,
                const std::array<double, kWindowSlots>& framesSince,
                const std::array<bool, kWindowSlots>& known, const MotionGrid& grid,
                MotionPlan& plan) {
    plan = MotionPlan{};
    const double cell = std::max(grid.cellW, grid.cellH);
    for (int s = 0; s < kWindowSlots; ++s) {
        if (!analysed.drawn(s)) continue;
        const double gap = cornerGap(analysed, extrapolated, s);
        // Beside the motion itself, a cell for what the smoothing may leave between the analysed
        // pose and the measurement, and for the measurement's own error.
        const double reach =
            gap + (known[s] ? kMostCornerSpeed * std::max(framesSince[s], 1.0) + cell : 0.0);
        Point corner[4];
        const bool bounded =
            std::isfinite(reach) &&
            boxCorners(analysed, s, analysed.e[s][0] + reach, analysed.e[s][1] + reach, corner);
        plan.reach[s] = bounded ? float(reach) : INFINITY;
        if (!bounded || !known[s]) continue;
        double x0 = corner[0].x, x1 = x0, y0 = corner[0].y, y1 = y0;
        for (const Point& p : corner) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        // One cell more either side for the partly covered ring around the window's cells.
        const auto low = [](double v, double size, int cells) {
            return int(std::clamp(std::floor(v / size) - 1, 0.0, double(cells)));
        };
        const auto high = [](double v, double size, int cells) {
            return int(std::clamp(std::ceil(v / size) + 1, 0.0, double(cells)));
        };
        plan.search[s] = {low(x0, grid.cellW, grid.gridW), low(y0, grid.cellH, grid.gridH),
                          high(x1, grid.cellW, grid.gridW), high(y1, grid.cellH, grid.gridH)};
        plan.measured[s] =
            plan.search[s][0] < plan.search[s][2] && plan.search[s][1] < plan.search[s][3];
    }
    for (int s = 0; s < kWindowSlots; ++s) {
        for (int t = 0; t < kWindowSlots; ++t) {
            if (t != s && plan.measured[s] && plan.measured[t] &&
                meet(plan.search[s], plan.search[t])) {
                plan.neighbours[s] |= 1 << t;
            }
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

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
    for (int s = 0; s < kWindowSlots; ++s) {
        if (!analysed.drawn(s)) continue;
        // The rates moved the window gap pixels since its analysis. A moving window may turn
        // back from there, or move up to twice as fast as it last did.
        const double gap = cornerGap(analysed, extrapolated, s);
        const double frames = std::max(framesSince[s], 1.0);
        const bool moving = gap > 0 || speed[s] > 0;
        const double reach =
            known[s] && moving ? std::min(std::max(gap, 2 * speed[s] * frames) + kLeastReach * cell,
                                          kMostCornerSpeed * frames + cell)
                               : gap;
        Point corner[4];
        const bool bounded =
            std::isfinite(reach) &&
            boxCorners(analysed, s, analysed.e[s][0] + reach, analysed.e[s][1] + reach, corner);
        plan.reach[s] = bounded ? float(reach) : INFINITY;
        if (!bounded || !known[s] || !moving) continue;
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

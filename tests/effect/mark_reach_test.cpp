/*
 * Checks outlineClear and runAround against programEdge, a double-precision copy of the
 * compositing program's outline distance. programEdge follows the program's two paths. A turned
 * rectangle is measured in its own frame. A perspective window is measured through an inverse
 * square-to-quad matrix, with its distances divided by how steep that map is locally. The tests
 * sample rectangles over a 120 × 100 output and trace clear runs across an axis-aligned window.
 * They also require that a zero width, a matrix with no visible point, or a NaN centre is never
 * clear.
 */
#include "mark_reach.h"
#include "slot_packing.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace panefill {
namespace {

// Slot 0 flat and turned, slot 1 in perspective, both around (60, 50) on a 120 × 100 output.
SlotUniforms twoWindows() {
    SlotUniforms u;
    // The third and fourth entries of c are the cosine and sine of the turn, here 0.3 radians. e
    // holds the half extents, 40 × 25.
    u.c[0] = {60, 50, float(std::cos(0.3)), float(std::sin(0.3))};
    u.e[0] = {40, 25, 1, 0};
    u.c[1] = {60, 50, 1, 0};
    u.e[1] = {45, 35, 1, 0};
    // The quad's corners relative to the centre. The inverse matrix maps the quad back to the unit
    // square, and its three rows go to q0, q1 and q2 of slot 1.
    const double x[4] = {-30, 40, 45, -42}, y[4] = {30, 34, -35, -30};
    double inverse[3][3];
    EXPECT_TRUE(squareToQuadInverse(x, y, inverse));
    for (int k = 0; k < 3; ++k) {
        auto& row = k == 0 ? u.q0[1] : k == 1 ? u.q1[1] : u.q2[1];
        row = {float(inverse[k][0]), float(inverse[k][1]), float(inverse[k][2]), 0};
    }
    // q0's fourth entry above 0.5 selects the perspective path in programEdge.
    u.q0[1][3] = 1;
    return u;
}

// The outline's distance as the compositing program measures it, in double precision.
double programEdge(const SlotUniforms& u, int s, double px, double py) {
    // lx and ly are the pixel's coordinates in the window's turned frame, scaled so that ±1 is the
    // edge. The max with 1 keeps a zero extent from dividing by zero.
    const double dx = px - u.c[s][0], dy = py - u.c[s][1];
    const double c = u.c[s][2], sn = u.c[s][3];
    const double ex = u.e[s][0], ey = u.e[s][1];
    const double lx = (c * dx + sn * dy) / std::max(ex, 1.0);
    const double ly = (-sn * dx + c * dy) / std::max(ey, 1.0);
    // Flat path: the larger per-axis overshoot, in pixels, is negative inside. For example, at
    // slot 0's centre, max(-40, -25) gives -25.
    if (u.q0[s][3] <= 0.5f) return std::max((std::fabs(lx) - 1) * ex, (std::fabs(ly) - 1) * ey);
    // Only pixels within 4 pixels of the box on both axes are measured through the matrix. A
    // non-positive or NaN hz fails the test below as well.
    const bool near =
        std::fabs(lx) < 1 + 4 / std::max(ex, 1.0) && std::fabs(ly) < 1 + 4 / std::max(ey, 1.0);
    const auto dot = [&](const std::array<float, 4>& q) { return q[0] * dx + q[1] * dy + q[2]; };
    const double hz = dot(u.q2[s]);
    if (!near || !(hz > 1e-7)) return 1e9;
    // qu and qv lie in 0..1 inside the quad. steep is the gradient of u/h or v/h by the quotient
    // rule, so dividing the overshoot by it turns square units into pixels to first order.
    const double qu = dot(u.q0[s]) / hz, qv = dot(u.q1[s]) / hz;
    const auto steep = [&](const std::array<float, 4>& q, double t) {
        return std::max(std::hypot((q[0] - t * u.q2[s][0]) / hz, (q[1] - t * u.q2[s][1]) / hz),
                        1e-7);
    };
    return std::max(std::max(-qu, qu - 1) / steep(u.q0[s], qu),
                    std::max(-qv, qv - 1) / steep(u.q1[s], qv));
}

// Pixel centres sit at x + 0.5. A clear rectangle may hold only pixels at least 2.5 inside the
// outline or 0.5 outside it, never on the ring between.
TEST(MarkReach, NoPixelOfAClearRectangleIsOnTheOutline) {
    const SlotUniforms u = twoWindows();
    for (int s = 0; s < 2; ++s) {
        int clear = 0;
        for (const int size : {1, 4, 13}) {
            for (int y0 = 0; y0 + size <= 100; y0 += 3) {
                for (int x0 = 0; x0 + size <= 120; x0 += 3) {
                    const PixelRect r{x0, y0, x0 + size, y0 + size};
                    // Rectangles that outlineClear does not call clear are not checked.
                    if (!outlineClear(u, s, r)) continue;
                    ++clear;
                    for (int y = r.y0; y < r.y1; ++y) {
                        for (int x = r.x0; x < r.x1; ++x) {
                            const double edge = programEdge(u, s, x + 0.5, y + 0.5);
                            ASSERT_TRUE(edge <= -2.5 || edge >= 0.5)
                                << "slot " << s << " pixel " << x << ", " << y << ": " << edge;
                        }
                    }
                }
            }
        }
        // Most of the output is shown clear: the tests above are not vacuous.
        EXPECT_GT(clear, 1500) << "slot " << s;
    }
}

TEST(MarkReach, ClearRunsEndAtTheOutlineRing) {
    SlotUniforms u;
    u.c[0] = {50, 40, 1, 0};
    u.e[0] = {40, 30, 1, 0};
    const auto clear = [&](const PixelRect& p) { return outlineClear(u, 0, p); };
    const auto outlineClearRun = [&](const PixelRect& r, bool columns) {
        // The run is seeded at the band's middle along its own axis, for example row 40 for the
        // band 0..80.
        return runAround(r, columns, columns ? (r.y0 + r.y1) / 2 : (r.x0 + r.x1) / 2, clear);
    };
    // Centres at |y + 0.5 - 40| <= 30 - 2.55: rows 13..66; across, |x + 0.5 - 50| <= 37.45:
    // columns 13..86.
    const PixelRect column = outlineClearRun({45, 0, 55, 80}, true);
    // Runs are half-open: y1 of 67 means the last clear row is 66.
    EXPECT_EQ(column.x0, 45);
    EXPECT_EQ(column.y0, 13);
    EXPECT_EQ(column.x1, 55);
    EXPECT_EQ(column.y1, 67);
    const PixelRect row = outlineClearRun({0, 35, 100, 45}, false);
    EXPECT_EQ(row.x0, 13);
    EXPECT_EQ(row.x1, 87);
    // A band whose middle is on the ring has no run; beyond the ring, the run goes as far as the
    // half pixel outside: centres at y + 0.5 - 40 >= 30.55, rows 71 on.
    EXPECT_TRUE(empty(outlineClearRun({45, 60, 55, 80}, true)));
    // Seeded at row 90, beyond the window, the run reaches back to row 71 and on to the band's end
    // at 100.
    const PixelRect outside = runAround(PixelRect{45, 0, 55, 100}, true, 90, clear);
    EXPECT_EQ(outside.y0, 71);
    EXPECT_EQ(outside.y1, 100);
}

TEST(MarkReach, UnusableWindowsAreNeverClear) {
    SlotUniforms u = twoWindows();
    // A zero half width.
    u.e[0][0] = 0;
    EXPECT_FALSE(outlineClear(u, 0, {58, 48, 62, 52}));
    u = twoWindows();
    u.q2[1] = {0, 0, 0, 0}; // the whole rectangle beyond the horizon
    EXPECT_FALSE(outlineClear(u, 1, {58, 48, 62, 52}));
    u = twoWindows();
    u.c[0][0] = std::nanf("");
    EXPECT_FALSE(outlineClear(u, 0, {58, 48, 62, 52}));
}

} // namespace
} // namespace panefill

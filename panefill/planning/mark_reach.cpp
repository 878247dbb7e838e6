#include "mark_reach.h"

#include "compositing_geometry.h"

#include <algorithm>
#include <cmath>

namespace panefill {

namespace {

// The outline covers distances from -kOutlineInside to kOutlineOutside; a pixel clear of it lies
// beyond either end by a margin.
constexpr double kInside = kOutlineInside + 0.05;
constexpr double kOutside = kOutlineOutside + 0.05;

struct Interval {
    double lo, hi;
};

// The range over the four corners of r's pixel centres of a function whose extremes over r lie
// at corners.
template <typename F>
Interval overCorners(const PixelRect& r, F f) {
    const double xs[2] = {r.x0 + 0.5, r.x1 - 0.5};
    const double ys[2] = {r.y0 + 0.5, r.y1 - 0.5};
    Interval v{f(xs[0], ys[0]), f(xs[0], ys[0])};
    for (const double x : xs) {
        for (const double y : ys) {
            v.lo = std::min(v.lo, f(x, y));
            v.hi = std::max(v.hi, f(x, y));
        }
    }
    return v;
}

bool flatClear(const SlotUniforms& u, int s, const PixelRect& r, double moved) {
    const double cx = u.c[s][0], cy = u.c[s][1], c = u.c[s][2], sn = u.c[s][3];
    bool inside = true, outside = false;
    for (int axis = 0; axis < 2; ++axis) {
        const double e = u.e[s][axis];
        if (!(e > 0) || !std::isfinite(e)) return false;
        // The distance along the axis is (|l| - 1)·e with l linear in the position: its largest
        // value over r is at a corner, and so is its smallest unless l changes sign in r.
        const Interval l = overCorners(r, [&](double x, double y) {
            const double dx = x - cx, dy = y - cy;
            return (axis == 0 ? c * dx + sn * dy : -sn * dx + c * dy) / std::max(e, 1.0);
        });
        const double far = std::max(std::fabs(l.lo), std::fabs(l.hi));
        const double near = l.lo > 0 ? l.lo : l.hi < 0 ? -l.hi : 0;
        inside = inside && (far - 1) * e <= -(kInside + moved);
        outside = outside || (near - 1) * e >= kOutside + moved;
    }
    return inside || outside;
}

// The program's distance to each edge is ±(q - bound) / |∇q| for q = h / h.z, with h linear in
// the position. q is a ratio of linear functions with a positive denominator, so its extremes
// over r are at corners; each component of ∇q is a linear function over h.z².
bool perspectiveClear(const SlotUniforms& u, int s, const PixelRect& r, double moved) {
    // h at the corners of r's pixel centres, each row of the homography worked out once.
    const double xs[4] = {r.x0 + 0.5 - u.c[s][0], r.x1 - 0.5 - u.c[s][0], r.x0 + 0.5 - u.c[s][0],
                          r.x1 - 0.5 - u.c[s][0]};
    const double ys[4] = {r.y0 + 0.5 - u.c[s][1], r.y0 + 0.5 - u.c[s][1], r.y1 - 0.5 - u.c[s][1],
                          r.y1 - 0.5 - u.c[s][1]};
    const auto atCorners = [&](const std::array<float, 4>& q, std::array<double, 4>& h) {
        for (int k = 0; k < 4; ++k)
            h[size_t(k)] = q[0] * xs[k] + q[1] * ys[k] + q[2];
    };
    const auto range = [](const std::array<double, 4>& v) {
        return Interval{*std::min_element(v.begin(), v.end()),
                        *std::max_element(v.begin(), v.end())};
    };
    std::array<double, 4> hz{}, hq{}, v{};
    atCorners(u.q2[s], hz);
    const Interval depth = range(hz);
    // The homography is normalised to 1 at the centre; far from 0, the program's float rounding
    // stays tiny against the margin.
    if (!(depth.lo > 1e-2) || !std::isfinite(depth.hi)) return false;
    bool inside = true;
    for (const auto* q : {&u.q0[s], &u.q1[s]}) {
        atCorners(*q, hq);
        for (int k = 0; k < 4; ++k)
            v[size_t(k)] = hq[size_t(k)] / hz[size_t(k)];
        const Interval t = range(v);
        double gradient = 0;
        for (int axis = 0; axis < 2; ++axis) {
            for (int k = 0; k < 4; ++k)
                v[size_t(k)] = (*q)[axis] * hz[size_t(k)] - u.q2[s][axis] * hq[size_t(k)];
            const Interval top = range(v);
            gradient +=
                std::pow(std::max(std::fabs(top.lo), std::fabs(top.hi)) / (depth.lo * depth.lo), 2);
        }
        const double steepest = std::max(std::sqrt(gradient), 1e-7);
        // Beyond one edge everywhere: the distance, the largest of the four, is past the outline.
        const double outside = (kOutside + moved) * steepest;
        const double inward = (kInside + moved) * steepest;
        if (-t.hi >= outside || t.lo - 1 >= outside) return true;
        inside = inside && t.lo >= inward && 1 - t.hi >= inward;
    }
    return inside;
}

} // namespace

PixelRect numberRect(const SlotUniforms& u, int s, int w, int h) {
    double size = kNumberScale * std::min(double(u.e[s][0]), double(u.e[s][1]));
    size = std::isnan(size) ? kNumberMaxSize : std::clamp(size, kNumberMinSize, kNumberMaxSize);
    const double cx = u.c[s][0], cy = u.c[s][1];
    // The backing of the widest number.
    const double across = (kTwoDigitWidth / 2 + kNumberBackPad) * size;
    const double up = kNumberBackHalfHeight * size;
    return pixelsCovering(cx - across, cy - up, cx + across, cy + up, w, h);
}

bool outlineClear(const SlotUniforms& u, int s, const PixelRect& r, double moved) {
    if (empty(r)) return true;
    if (!std::isfinite(moved)) return false;
    return u.inPerspective(s) ? perspectiveClear(u, s, r, moved) : flatClear(u, s, r, moved);
}

} // namespace panefill

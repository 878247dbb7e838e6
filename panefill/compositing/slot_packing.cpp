#include "slot_packing.h"

#include <algorithm>
#include <cmath>

namespace panefill {

namespace {

// Unit box corners in the tracker's downward frame:
//
//   0 (-1,-1) ---- 1 (1,-1)
//       |              |
//   3 (-1, 1) ---- 2 (1, 1)
constexpr double kUnitCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

void set(SlotUniforms::Vec4Array& a, int s, double x, double y, double z, double w) {
    a[s] = {float(x), float(y), float(z), float(w)};
}

} // namespace

bool squareToQuadInverse(const double x[4], const double y[4], double inverse[3][3]) {
    const double det = (x[2] - x[1]) * (y[0] - y[1]) - (y[2] - y[1]) * (x[0] - x[1]);
    if (std::fabs(det) <= 1e-9) return false;
    const double sx = x[3] - x[2] + x[1] - x[0];
    const double sy = y[3] - y[2] + y[1] - y[0];
    const double m20 = ((y[0] - y[1]) * sx - (x[0] - x[1]) * sy) / det;
    const double m21 = (sy * (x[2] - x[1]) - sx * (y[2] - y[1])) / det;
    const double m00 = x[2] - x[3] + m20 * x[2];
    const double m01 = x[0] - x[3] + m21 * x[0];
    const double m02 = x[3];
    const double m10 = y[2] - y[3] + m20 * y[2];
    const double m11 = y[0] - y[3] + m21 * y[0];
    const double m12 = y[3];

    // Adjugate of [m00 m01 m02; m10 m11 m12; m20 m21 1].
    double adj[3][3] = {
        {m11 - m12 * m21, m02 * m21 - m01, m01 * m12 - m02 * m11},
        {m12 * m20 - m10, m00 - m02 * m20, m02 * m10 - m00 * m12},
        {m10 * m21 - m11 * m20, m01 * m20 - m00 * m21, m00 * m11 - m01 * m10},
    };
    const double last = adj[2][2];
    if (std::fabs(last) <= 1e-12) return false;
    for (auto& row : adj) {
        for (double& v : row) {
            v /= last;
            if (!std::isfinite(v)) return false;
        }
    }
    std::copy(&adj[0][0], &adj[0][0] + 9, &inverse[0][0]);
    return true;
}

void packSlotUniforms(const WindowSlots& slots, uint64_t counter, int outH,
                      const SlotPackSettings& settings, SlotUniforms& out) {
    out = SlotUniforms{};
    const bool outerBox = !settings.followRotation && settings.fit != 1;

    for (int s = 0; s < kWindowSlots; ++s) {
        const WindowTrack& t = slots[s];
        const double dt = std::min(kMaxExtrapolatedFrames, double(counter - t.lastFrame));
        const double x = t.centre[0] + t.velocity[0] * dt;
        const double y = t.centre[1] + t.velocity[1] * dt;

        double a = t.angle;
        double hw = t.halfSize[0];
        double hh = t.halfSize[1];
        if (settings.follow3D) {
            a += t.angleRate * dt;
            hw = std::max(1.0, hw + t.halfSizeRate[0] * dt);
            hh = std::max(1.0, hh + t.halfSizeRate[1] * dt);
        }
        const double ca = std::cos(a);
        const double sa = std::sin(a);

        // The shader turns pixels into the window frame, so it gets the rotation by -a.
        if (settings.followRotation) {
            set(out.c, s, x, outH - y, std::cos(-a), std::sin(-a));
        } else {
            set(out.c, s, x, outH - y, 1, 0);
        }

        double bx = hw;
        double by = hh;
        if (outerBox) {
            bx = hw * std::fabs(ca) + hh * std::fabs(sa);
            by = hw * std::fabs(sa) + hh * std::fabs(ca);
        }

        const FrameParams& f = settings.frames[s];
        const double n = std::round(double(f.source));
        const double sourceCell = n >= 1 ? n - 1 : s;
        set(out.xf, s, double(f.scale) * settings.allScale, 0.5 * f.x, 0.5 * f.y, sourceCell);

        const bool drawn = t.active && t.missed == 0;
        set(out.e, s, bx, by, drawn ? 1 : 0, 0);
        if (!drawn || !settings.follow3D) continue;

        const double boxAspect = hh >= 1 ? hw / hh : hw;
        const double faceAspect =
            t.faceSize[0] > 0 && t.faceSize[1] > 0 ? t.faceSize[0] / t.faceSize[1] : 0;
        if (faceAspect > 0 && std::fabs(faceAspect / boxAspect - 1) > 0.002) {
            out.q1[s][3] = float(faceAspect);
        }

        const double p = t.perspective;
        if (!t.quadTracked || !(p > 0.002)) continue;

        double qx[4], qy[4];
        double reachX = 0, reachY = 0;
        for (int j = 0; j < 4; ++j) {
            const double cx = kUnitCorner[j][0] +
                              (t.corners[j][0] + t.cornerRates[j][0] * dt - kUnitCorner[j][0]) * p;
            const double cy = kUnitCorner[j][1] +
                              (t.corners[j][1] + t.cornerRates[j][1] * dt - kUnitCorner[j][1]) * p;
            const double X = cx * hw;
            const double Y = cy * hh;
            reachX = std::max(reachX, std::fabs(X));
            reachY = std::max(reachY, std::fabs(Y));
            qx[j] = ca * X - sa * Y;
            qy[j] = -(sa * X + ca * Y);
        }
        double inv[3][3];
        if (!squareToQuadInverse(qx, qy, inv)) continue;

        set(out.q0, s, inv[0][0], inv[0][1], inv[0][2], 1);
        set(out.q1, s, inv[1][0], inv[1][1], inv[1][2], faceAspect > 0 ? faceAspect : boxAspect);
        set(out.q2, s, inv[2][0], inv[2][1], inv[2][2], 0);
        out.e[s][0] = float(std::max(hw, reachX));
        out.e[s][1] = float(std::max(hh, reachY));
    }
}

} // namespace panefill

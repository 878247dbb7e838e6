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

namespace {

// A window as the frame being drawn sees it: moved on by its velocities for dt frames since its
// last analysis, and, with 3D Follow, turned and resized by its rates too.
struct Pose {
    double dt, x, y, angle, hw, hh;
};

Pose extrapolate(const WindowTrack& t, double dt, bool follow3D) {
    Pose p;
    p.dt = dt;
    p.x = t.centre[0] + t.velocity[0] * p.dt;
    p.y = t.centre[1] + t.velocity[1] * p.dt;
    p.angle = t.angle;
    p.hw = t.halfSize[0];
    p.hh = t.halfSize[1];
    if (follow3D) {
        p.angle += t.angleRate * p.dt;
        p.hw = std::max(1.0, p.hw + t.halfSizeRate[0] * p.dt);
        p.hh = std::max(1.0, p.hh + t.halfSizeRate[1] * p.dt);
    }
    return p;
}

// The perspective of slot s: its corners, moved on by their rates and blended towards the box by
// the track's perspective weight, turned into the y-up frame; the inverse homography and a box
// that holds every corner. Nothing is written for no perspective or degenerate corners.
void packPerspective(const WindowTrack& t, const Pose& pose, double aspect, int s,
                     SlotUniforms& out) {
    const double p = t.perspective;
    if (!t.quadTracked || !(p > 0.002)) return;
    const double ca = std::cos(pose.angle);
    const double sa = std::sin(pose.angle);
    double qx[4], qy[4];
    double reachX = 0, reachY = 0;
    for (int j = 0; j < 4; ++j) {
        const double cx = kUnitCorner[j][0] +
                          (t.corners[j][0] + t.cornerRates[j][0] * pose.dt - kUnitCorner[j][0]) * p;
        const double cy = kUnitCorner[j][1] +
                          (t.corners[j][1] + t.cornerRates[j][1] * pose.dt - kUnitCorner[j][1]) * p;
        const double X = cx * pose.hw;
        const double Y = cy * pose.hh;
        reachX = std::max(reachX, std::fabs(X));
        reachY = std::max(reachY, std::fabs(Y));
        qx[j] = ca * X - sa * Y;
        qy[j] = -(sa * X + ca * Y);
    }
    double inv[3][3];
    if (!squareToQuadInverse(qx, qy, inv)) return;

    set(out.q0, s, inv[0][0], inv[0][1], inv[0][2], 1);
    set(out.q1, s, inv[1][0], inv[1][1], inv[1][2], aspect);
    set(out.q2, s, inv[2][0], inv[2][1], inv[2][2], 0);
    out.e[s][0] = float(std::max(pose.hw, reachX));
    out.e[s][1] = float(std::max(pose.hh, reachY));
}

// The pose as of the track's last analysis, each part held to within limit of what that analysis
// measured: the smoothing's lag after a change of pace is left out, its calming of a jittery
// measurement kept.
Pose analysed(const WindowTrack& t, bool follow3D, const PoseLimit& limit) {
    Pose p = extrapolate(t, 0, follow3D);
    const auto hold = [](double value, double measured, double within) {
        return std::clamp(value, measured - within, measured + within);
    };
    p.x = hold(p.x, t.measuredCentre[0], limit.centre);
    p.y = hold(p.y, t.measuredCentre[1], limit.centre);
    p.angle = hold(p.angle, t.measuredAngle, limit.angle);
    p.hw = std::max(1.0, hold(p.hw, t.measuredHalfSize[0], limit.halfSize));
    p.hh = std::max(1.0, hold(p.hh, t.measuredHalfSize[1], limit.halfSize));
    return p;
}

template <typename PoseOf>
void pack(const WindowSlots& slots, int outH, const SlotPackSettings& settings, PoseOf poseOf,
          SlotUniforms& out) {
    out = SlotUniforms{};
    const bool outerBox = !settings.followRotation && settings.fit != 1;

    for (int s = 0; s < kWindowSlots; ++s) {
        const WindowTrack& t = slots[s];
        const Pose pose = poseOf(t);
        const double hw = pose.hw, hh = pose.hh;

        // The shader turns pixels into the window frame, so it gets the rotation by -a.
        if (settings.followRotation) {
            set(out.c, s, pose.x, outH - pose.y, std::cos(-pose.angle), std::sin(-pose.angle));
        } else {
            set(out.c, s, pose.x, outH - pose.y, 1, 0);
        }

        // Without the rotation, the upright box around the turned one (but for "Contain").
        double bx = hw;
        double by = hh;
        if (outerBox) {
            const double ca = std::fabs(std::cos(pose.angle));
            const double sa = std::fabs(std::sin(pose.angle));
            bx = hw * ca + hh * sa;
            by = hw * sa + hh * ca;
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
        packPerspective(t, pose, faceAspect > 0 ? faceAspect : boxAspect, s, out);
    }
}

} // namespace

void packSlotUniforms(const WindowSlots& slots, uint64_t counter, int outH,
                      const SlotPackSettings& settings, SlotUniforms& out) {
    pack(
        slots, outH, settings,
        [&](const WindowTrack& t) {
            const double dt = std::min(kMaxExtrapolatedFrames, double(counter - t.lastFrame));
            return extrapolate(t, dt, settings.follow3D);
        },
        out);
}

void packAnalysedSlotUniforms(const WindowSlots& slots, int outH, const SlotPackSettings& settings,
                              const PoseLimit& limit, SlotUniforms& out) {
    pack(
        slots, outH, settings,
        [&](const WindowTrack& t) { return analysed(t, settings.follow3D, limit); }, out);
}

} // namespace panefill

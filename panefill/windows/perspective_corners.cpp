/*
 * Keeps, per window slot, how far a region's four corners depart from its face-on box, as smoothed
 * state in the WindowTrack across calls. updateCorners, which does nothing unless follow3D is set,
 * first updates the face-on size through updateFaceSize. With a quad and a measured size above
 * half a pixel, it rotates the corners into the region's own axes, matches them to the box through
 * orderCorners and scales them by the measured size. It then restarts, differences or alpha-beta
 * filters them into slot.corners by mode. perspective eases toward cornerTargetWeight of the
 * largest corner offset and decays by gamma when there is no usable quad.
 */
#include "perspective_corners.h"

#include "angles.h"

#include <algorithm>
#include <cmath>

namespace panefill {

namespace {

constexpr double kBoxDirections[4] = {-2.356194490192345, -0.7853981633974483, 0.7853981633974483,
                                      2.356194490192345};

// The face-on size jumps up to any larger measurement (a window turned away looks smaller, never
// larger), sinks slowly otherwise, and follows the measurement once it has been steady a while.
void updateFaceSize(const TrackContext& context, WindowTrack& slot, double mx, double my,
                    bool isNew) {
    const double measured[2] = {mx, my};
    // A new track, or one without a face size yet, takes the measurement as its face size and last
    // size.
    if (isNew || slot.faceSize[0] <= 0) {
        slot.stableCount = 0;
    } else {
        // Stable means each side moved less than 0.4 % of itself plus a twentieth of a cell: mx =
        // 100 with cellW = 10 allows 0.9.
        const bool stable = std::fabs(mx - slot.lastSize[0]) < 0.004 * mx + 0.05 * context.cellW &&
                            std::fabs(my - slot.lastSize[1]) < 0.004 * my + 0.05 * context.cellH;
        slot.stableCount = stable ? slot.stableCount + 1 : 0;
        for (int i = 0; i < 2; ++i) {
            // After 12 stable calls in a row the size moves a fifth of the way to the measurement.
            if (stable && slot.stableCount >= 12) {
                slot.faceSize[i] += 0.2 * (measured[i] - slot.faceSize[i]);
            } else {
                // Face 100 measured 80 gives 99.97; measured 120 gives 120 at once.
                const double f = std::max(measured[i], slot.faceSize[i]);
                slot.faceSize[i] = f + 0.0015 * (measured[i] - f);
            }
        }
        slot.lastSize[0] = mx;
        slot.lastSize[1] = my;
        return;
    }
    slot.faceSize[0] = slot.lastSize[0] = mx;
    slot.faceSize[1] = slot.lastSize[1] = my;
}

} // namespace

void orderCorners(const double psi[4], int order[4]) {
    // The identity order stays only if no cost falls below 1e30, as with NaN angles.
    double bestCost = 1e30;
    for (int j = 0; j < 4; ++j)
        order[j] = j;
    // Tries all eight cyclic orders in both directions and keeps the first with the least summed
    // squared offset from kBoxDirections; dir = -1 with start = 1 gives 1, 0, 3, 2.
    for (const int dir : {-1, 1}) {
        for (int start = 0; start < 4; ++start) {
            int k[4];
            double cost = 0;
            for (int j = 0; j < 4; ++j) {
                k[j] = ((start + dir * j) % 4 + 4) % 4;
                // remainder wraps the offset into [-π, π], so 3.1 against -3.1 costs about 0.08,
                // not 6.2.
                const double off = std::remainder(psi[k[j]] - kBoxDirections[j], 2 * kPi);
                cost += off * off;
            }
            if (cost < bestCost) {
                bestCost = cost;
                std::copy(k, k + 4, order);
            }
        }
    }
}

double cornerTargetWeight(double dev, double cellMin) {
    // Zero up to 0.35 of the smaller cell side, one from a whole side, smoothstep between: dev =
    // 0.675 × cellMin gives 0.5.
    const double t = (dev / cellMin - 0.35) / 0.65;
    if (t < 0) return 0;
    if (t > 1) return 1;
    return (3 - 2 * t) * t * t;
}

void updateCorners(const TrackContext& context, WindowTrack& slot, const WindowRegion& region,
                   double angle, double mx, double my, bool isNew, int mode, double dt) {
    if (!context.follow3D) return;
    updateFaceSize(context, slot, mx, my, isNew);
    const double gamma = context.gamma;

    // Without a quad a tracked value decays by gamma per call and stops being tracked below 0.01;
    // new tracks or restart mode zero it.
    if (!region.hasQuad) {
        if (!isNew && slot.quadTracked && mode != kCornerRestart) {
            slot.perspective -= gamma * slot.perspective;
            if (slot.perspective < 0.01) slot.quadTracked = false;
        } else {
            slot.perspective = 0;
            slot.quadTracked = false;
        }
        return;
    }
    // Sizes of half a pixel or less would blow up the division below; perspective decays or
    // zeroes, and quadTracked is left as it is.
    if (mx <= 0.5 || my <= 0.5) {
        if (!isNew && mode != kCornerRestart && slot.quadTracked)
            slot.perspective -= gamma * slot.perspective;
        else
            slot.perspective = 0;
        return;
    }

    // Rotates each corner's offset from the centroid by -angle, so u and v run along the region's
    // own axes.
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    double u[4], v[4], psi[4];
    for (int i = 0; i < 4; ++i) {
        const double dx = region.cornerX[i] - region.centroid[0];
        const double dy = region.cornerY[i] - region.centroid[1];
        u[i] = c * dx + s * dy;
        v[i] = -s * dx + c * dy;
        psi[i] = std::atan2(v[i], u[i]);
    }
    int order[4];
    orderCorners(psi, order);
    double z[4][2];
    double dev = 0;
    for (int j = 0; j < 4; ++j) {
        z[j][0] = u[order[j]] / mx;
        z[j][1] = v[order[j]] / my;
        dev = std::max(dev, std::hypot((z[j][0] - kBoxCorners[j][0]) * mx,
                                       (z[j][1] - kBoxCorners[j][1]) * my));
    }
    const double target = cornerTargetWeight(dev, std::min(context.cellW, context.cellH));

    const bool restart = isNew || !slot.quadTracked || mode == kCornerRestart;
    for (int j = 0; j < 4; ++j) {
        for (int a = 0; a < 2; ++a) {
            double& value = slot.corners[j][a];
            double& rate = slot.cornerRates[j][a];
            if (restart) {
                value = z[j][a];
                rate = 0;
            } else if (mode == kCornerSecond) {
                // dt is divided by here and below, so it must be nonzero.
                rate = (z[j][a] - value) / dt;
                value = z[j][a];
            } else {
                // Alpha-beta step: value 0.5, rate 0.1, dt 0.1 predicts 0.51; a measurement of
                // 0.53 with alpha 0.5 gives 0.52. Rates below 0.0002 snap to zero.
                const double predicted = value + rate * dt;
                const double e = z[j][a] - predicted;
                value = predicted + context.alpha * e;
                rate += context.beta * e / dt;
                if (std::fabs(rate) < 0.0002) rate = 0;
            }
        }
    }
    slot.quadTracked = true;
    // A new track or restart jumps straight to the target; otherwise the value moves a gamma share
    // of the way to it.
    if (isNew || mode == kCornerRestart)
        slot.perspective = target;
    else
        slot.perspective += gamma * (target - slot.perspective);
}

} // namespace panefill

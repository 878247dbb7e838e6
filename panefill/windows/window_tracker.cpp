/*
 * Keeps up to twelve window slots matched to measured regions from one analysis to the next.
 * trackWindows prices every pair of kept region and active slot with matchCost and assigns the
 * cheapest pairs first. It may then empty all slots, start the unmatched regions in reading order
 * into free slots through startSlot, smooth the matched slots through updateMatchedSlot and age
 * the rest. Slot state, lastFrame included, carries over between calls, and both startSlot and
 * updateMatchedSlot pass the corners to updateCorners.
 */
#include "window_tracker.h"

#include "angles.h"
#include "label_regions.h"
#include "perspective_corners.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace panefill {

namespace {

// A slot is emptied on its eleventh consecutive analysis without a match.
constexpr int kMaxMissed = 10;

// The unsigned difference of the frame counters: 0 for a slot started in this same analysis.
double framesSince(const WindowTrack& slot, uint64_t frameId) {
    return double(frameId - slot.lastFrame);
}

struct Candidate {
    double cost;
    int region; // kept position
    int slot;
};

// How fast the fastest corner of the measured box moved from the slot's last measurement to the
// box at centre, angle and half sizes (hx, hy), over dt frames.
double cornerSpeed(const WindowTrack& slot, const double centre[2], double angle, double hx,
                   double hy, double dt) {
    // Rotates (x, y) by a and adds c. With y down, a positive angle turns x towards +y, as in
    // WindowRegion.
    const auto corner = [](const double c[2], double a, double x, double y, double out[2]) {
        out[0] = c[0] + std::cos(a) * x - std::sin(a) * y;
        out[1] = c[1] + std::sin(a) * x + std::cos(a) * y;
    };
    double fastest = 0;
    // Each corner is compared with the same-signed corner of the last measurement. The caller
    // swaps the half sizes first, so the signs name the same edges. Example: the same box moved 3
    // px right over dt 2 gives 1.5.
    for (const double sx : {-1.0, 1.0}) {
        for (const double sy : {-1.0, 1.0}) {
            double before[2], after[2];
            corner(slot.measuredCentre, slot.measuredAngle, sx * slot.measuredHalfSize[0],
                   sy * slot.measuredHalfSize[1], before);
            corner(centre, angle, sx * hx, sy * hy, after);
            fastest = std::max(fastest, std::hypot(after[0] - before[0], after[1] - before[1]));
        }
    }
    return fastest / dt;
}

// Per kept position: the slot it was matched to or takes, or -1.
struct Assignment {
    int slot = -1;
    bool isNew = false;
};

void startSlot(const TrackContext& context, WindowTrack& slot, const WindowRegion& region,
               uint64_t frameId) {
    emptySlot(slot);
    slot.active = true;
    slot.centre[0] = region.centroid[0];
    slot.centre[1] = region.centroid[1];
    slot.angle = region.angle;
    slot.halfSize[0] = region.halfSize[0];
    slot.halfSize[1] = region.halfSize[1];
    slot.lastFrame = frameId;
    slot.measuredCentre[0] = region.centroid[0];
    slot.measuredCentre[1] = region.centroid[1];
    slot.measuredAngle = region.angle;
    slot.measuredHalfSize[0] = region.halfSize[0];
    slot.measuredHalfSize[1] = region.halfSize[1];
    // Restart mode with dt 1 seeds the corners. rateState 1 makes the next match under 3D follow
    // take its rates from the difference of two measurements. slot.region is set by trackWindows,
    // not here.
    updateCorners(context, slot, region, region.angle, region.halfSize[0], region.halfSize[1], true,
                  kCornerRestart, 1.0);
    slot.rateState = 1;
}

// New windows are numbered as text is read: rows from the top, left to right within a row. A
// region starts a new row when its centre lies below the current row's limit, which the row's
// first region sets from its own size.
int readingOrder(const std::vector<WindowRegion>& regions, const std::vector<int32_t>& kept,
                 int keptCount, const std::array<Assignment, kMaxKeptRegions>& assigned,
                 std::array<int, kMaxKeptRegions>& order) {
    int count = 0;
    for (int j = 0; j < keptCount; ++j)
        if (assigned[j].slot < 0) order[count++] = j;
    const auto at = [&](int j) -> const WindowRegion& { return regions[kept[j]]; };
    std::sort(order.begin(), order.begin() + count, [&](int a, int b) {
        return at(a).centroid[1] != at(b).centroid[1] ? at(a).centroid[1] < at(b).centroid[1]
                                                      : a < b;
    });
    std::array<int, kMaxKeptRegions> row{};
    std::array<int, kMaxKeptRegions> rank{};
    int currentRow = -1;
    double limit = -1e30;
    for (int i = 0; i < count; ++i) {
        const WindowRegion& r = at(order[i]);
        if (r.centroid[1] > limit) {
            ++currentRow;
            // Example: a row opened at y 90 by half sizes (40, 25) ends at 90 + max(10, 25) = 115.
            // A centre at 110 joins it; one at 120 opens the next row.
            limit = r.centroid[1] + std::max(0.25 * r.halfSize[0], r.halfSize[1]);
        }
        row[order[i]] = currentRow;
        rank[order[i]] = i;
    }
    // Ties on x keep the y order: the sort is stable through its last key.
    std::sort(order.begin(), order.begin() + count, [&](int a, int b) {
        if (row[a] != row[b]) return row[a] < row[b];
        if (at(a).centroid[0] != at(b).centroid[0]) return at(a).centroid[0] < at(b).centroid[0];
        return rank[a] < rank[b];
    });
    return count;
}

} // namespace

TrackContext trackContext(float stability, bool follow3D, double cellW, double cellH) {
    TrackContext context;
    context.follow3D = follow3D;
    context.cellW = cellW;
    context.cellH = cellH;
    if (stability < 0) {
        context.alpha = context.beta = context.gamma = 1;
        return context;
    }
    const double s = std::min(double(stability), 1.0);
    context.alpha = 1 - 0.85 * s;
    context.beta = context.alpha * context.alpha / (2 - context.alpha);
    context.gamma = 1 - 0.9 * s;
    return context;
}

double matchCost(const WindowTrack& slot, const WindowRegion& region, uint64_t frameId,
                 double cellW) {
    const double dt = framesSince(slot, frameId);
    const double px = slot.centre[0] + slot.velocity[0] * dt;
    const double py = slot.centre[1] + slot.velocity[1] * dt;
    // Example: centre (100, 100) with velocity (2, 0) and dt 3 predicts (106, 100). A region at
    // (110, 103) is 5 px off, which is 0.25 with half sizes (20, 10) and cellW 8. Region half
    // sizes (22, 10) add about 0.048, so the cost is about 0.30.
    const double distance = std::hypot(region.centroid[0] - px, region.centroid[1] - py) /
                            std::max({cellW, slot.halfSize[0], slot.halfSize[1]});
    const double regionArea = std::max(region.halfSize[0] * region.halfSize[1], 1.0);
    const double slotArea = slot.halfSize[0] * slot.halfSize[1];
    const double ratio = slotArea > 1.0 ? regionArea / slotArea : regionArea;
    return 0.5 * std::fabs(std::log(ratio)) + distance;
}

void emptySlot(WindowTrack& slot) {
    slot = WindowTrack{};
}

void updateMatchedSlot(const TrackContext& context, WindowTrack& slot, const WindowRegion& region,
                       int32_t regionIndex, uint64_t frameId) {
    slot.region = regionIndex;
    const int32_t missedBefore = slot.missed;
    slot.missed = 0;
    // At least 1, so the rate divisions stay finite when the slot was measured in this same
    // analysis.
    const double dt = std::max(framesSince(slot, frameId), 1.0);
    const double alpha = context.alpha;
    const double beta = context.beta;

    // Alpha-beta filter on the centre.
    for (int i = 0; i < 2; ++i) {
        const double predicted = slot.centre[i] + slot.velocity[i] * dt;
        const double residual = region.centroid[i] - predicted;
        // Example with alpha 0.575 and beta about 0.232: centre 100, velocity 2 and dt 1 predict
        // 102. A measurement of 106 leaves 4, giving centre 104.3 and velocity about 2.93.
        slot.centre[i] = predicted + alpha * residual;
        slot.velocity[i] += beta * residual / dt;
    }
    // Speeds under 0.02 px per frame are zeroed, so a still window does not creep on residual
    // noise.
    if (std::hypot(slot.velocity[0], slot.velocity[1]) < 0.02)
        slot.velocity[0] = slot.velocity[1] = 0;

    // A rectangle measured at angle a is the same rectangle at a + any quarter turn with its
    // sides swapped; take the turn nearest the prediction so that a turning window is followed
    // past ±π/4 and its half sizes stay with the same edges.
    const double predictedAngle = context.follow3D ? slot.angle + slot.angleRate * dt : slot.angle;
    const double delta = region.angle - predictedAngle;
    // Example: a predicted angle of 0.7 and a measured one of -0.8 give delta -1.5, turns -1,
    // residual about 0.071 and an angle of about 0.771. One turn is odd, so the half sizes swap.
    const double turns = std::round(delta / (kPi / 2));
    const double residual = delta - turns * (kPi / 2);
    const double measuredAngle = predictedAngle + residual;
    const bool swap = std::fmod(std::fabs(turns), 2.0) == 1.0;
    const double mx = swap ? region.halfSize[1] : region.halfSize[0];
    const double my = swap ? region.halfSize[0] : region.halfSize[1];
    // Computed before the measured fields below are overwritten, because cornerSpeed compares
    // against the previous measurement. After a miss that measurement is stale, so the speed is 0.
    slot.measuredSpeed =
        missedBefore > 0 ? 0 : cornerSpeed(slot, region.centroid, measuredAngle, mx, my, dt);
    slot.measuredCentre[0] = region.centroid[0];
    slot.measuredCentre[1] = region.centroid[1];
    slot.measuredAngle = measuredAngle;
    slot.measuredHalfSize[0] = mx;
    slot.measuredHalfSize[1] = my;

    // After a miss the corners restart; otherwise the mode is the number of measurements the rate
    // model has taken, capped at 2.
    const int mode = missedBefore > 0 ? kCornerRestart : std::min(slot.rateState, 2);
    // Runs before the angle and half sizes change below, so the slot still holds its previous
    // pose.
    updateCorners(context, slot, region, measuredAngle, mx, my, false, mode, dt);

    const double measured[2] = {mx, my};
    if (!context.follow3D) {
        slot.angle += context.gamma * residual;
        for (int i = 0; i < 2; ++i)
            slot.halfSize[i] += context.gamma * (measured[i] - slot.halfSize[i]);
    } else {
        // After a miss, or with no rate yet, the measurement is taken as it is and the rates start
        // at 0.
        if (missedBefore > 0 || slot.rateState == 0) {
            slot.angle = measuredAngle;
            slot.angleRate = 0;
            for (int i = 0; i < 2; ++i) {
                slot.halfSize[i] = measured[i];
                slot.halfSizeRate[i] = 0;
            }
            slot.rateState = 1;
        } else if (slot.rateState == 1) {
            slot.angleRate = residual / dt;
            for (int i = 0; i < 2; ++i) {
                slot.halfSizeRate[i] = (measured[i] - slot.halfSize[i]) / dt;
                slot.halfSize[i] = measured[i];
            }
            slot.angle = measuredAngle;
            slot.rateState = 2;
        } else {
            // From the third measurement on, this is the same alpha-beta filter as for the centre,
            // with half sizes floored at 1 pixel.
            slot.angle = predictedAngle + alpha * residual;
            slot.angleRate += beta * residual / dt;
            for (int i = 0; i < 2; ++i) {
                const double predicted = slot.halfSize[i] + slot.halfSizeRate[i] * dt;
                const double r = measured[i] - predicted;
                slot.halfSize[i] = std::max(predicted + alpha * r, 1.0);
                slot.halfSizeRate[i] += beta * r / dt;
            }
        }
        if (std::fabs(slot.angleRate) < 0.0002) slot.angleRate = 0;
        for (double& rate : slot.halfSizeRate)
            if (std::fabs(rate) < 0.01) rate = 0;
    }
    slot.lastFrame = frameId;
}

void trackWindows(WindowSlots& slots, const std::vector<WindowRegion>& regions,
                  const std::vector<int32_t>& kept, double changeFraction, bool resetIds,
                  uint64_t frameId, const TrackContext& context,
                  std::vector<int8_t>& slotOfRegion) {
    // Emptied before matching, so every kept region starts a new slot in reading order.
    if (resetIds)
        for (WindowTrack& slot : slots)
            emptySlot(slot);
    const int keptCount = std::min(int(kept.size()), kMaxKeptRegions);

    std::array<Candidate, kMaxKeptRegions * kWindowSlots> candidates;
    int candidateCount = 0;
    int activeCount = 0;
    for (const WindowTrack& slot : slots)
        activeCount += slot.active;
    for (int j = 0; j < keptCount; ++j) {
        for (int k = 0; k < kWindowSlots; ++k) {
            if (!slots[k].active) continue;
            const double cost = matchCost(slots[k], regions[kept[j]], frameId, context.cellW);
            if (cost < kMatchCostLimit) candidates[candidateCount++] = {cost, j, k};
        }
    }
    // Equal costs fall to the lower kept position, then the lower slot, so the assignment does not
    // depend on the sort's order for ties.
    std::sort(candidates.begin(), candidates.begin() + candidateCount,
              [](const Candidate& a, const Candidate& b) {
                  if (a.cost != b.cost) return a.cost < b.cost;
                  return a.region != b.region ? a.region < b.region : a.slot < b.slot;
              });
    std::array<Assignment, kMaxKeptRegions> assigned{};
    std::array<bool, kWindowSlots> used{};
    bool anyAssigned = false;
    // A pair is skipped when its region or its slot is already taken. Example: region 0 costs 0.3
    // to slot 2 and 0.5 to slot 0, while region 1 costs 0.4 to slot 2 only; region 0 takes slot 2
    // and region 1 stays unmatched.
    for (int i = 0; i < candidateCount; ++i) {
        const Candidate& c = candidates[i];
        if (assigned[c.region].slot >= 0 || used[c.slot]) continue;
        assigned[c.region].slot = c.slot;
        used[c.slot] = true;
        anyAssigned = true;
    }

    // A frame clip that changed wholesale, or whose windows all went elsewhere, starts over with
    // fresh numbers; one that momentarily shows no window keeps its windows as lost.
    if ((activeCount > 0 && !anyAssigned && keptCount > 0) || changeFraction > 0.2) {
        for (WindowTrack& slot : slots)
            emptySlot(slot);
        assigned.fill(Assignment{});
        used.fill(false);
    }

    std::array<int, kMaxKeptRegions> order;
    const int newCount = readingOrder(regions, kept, keptCount, assigned, order);
    // Each new window takes the lowest free slot. Once all twelve are active, the remaining
    // regions stay without a slot and map to -1.
    for (int i = 0; i < newCount; ++i) {
        int k = 0;
        while (k < kWindowSlots && slots[k].active)
            ++k;
        if (k == kWindowSlots) break;
        const int j = order[i];
        startSlot(context, slots[k], regions[kept[j]], frameId);
        used[k] = true;
        assigned[j] = {k, true};
    }

    for (WindowTrack& slot : slots)
        slot.region = -1;
    for (int j = 0; j < keptCount; ++j) {
        const Assignment& a = assigned[j];
        if (a.slot < 0) continue;
        WindowTrack& slot = slots[a.slot];
        if (a.isNew) {
            slot.region = kept[j];
            slot.missed = 0;
        } else {
            updateMatchedSlot(context, slot, regions[kept[j]], kept[j], frameId);
        }
    }

    for (WindowTrack& slot : slots) {
        if (!slot.active || slot.region >= 0) continue;
        // An unmatched slot keeps its centre but halves its velocity each time, damping the
        // prediction that matchCost makes from it.
        slot.velocity[0] *= 0.5;
        slot.velocity[1] *= 0.5;
        if (++slot.missed > kMaxMissed) emptySlot(slot);
    }

    slotOfRegion.assign(regions.size(), -1);
    for (int k = 0; k < kWindowSlots; ++k)
        if (slots[k].active && slots[k].region >= 0) slotOfRegion[slots[k].region] = int8_t(k);
}

} // namespace panefill

/*
 * Tests the tracking layer on its own with hand-built regions: trackContext turns Stability into
 * filter gains, trackWindows matches regions to numbered slots, updateMatchedSlot filters one slot
 * and matchCost scores a pairing. The Tracker helper keeps slots and context across calls, so each
 * analyse is one more analysis of the same scene, and slotOfRegion is read back after it. Frame
 * numbers passed to analyse need not be consecutive; the gap between them divides measured motion
 * into per-frame velocity.
 */
#include "windows/window_tracker.h"

#include <cmath>
#include <gtest/gtest.h>

namespace panefill {
namespace {

// area is the product of the half sizes truncated to an integer, 40 × 30 = 1200 by default, not
// the full box area.
WindowRegion regionAt(double x, double y, double halfX = 40, double halfY = 30, double angle = 0) {
    WindowRegion r;
    r.centroid[0] = x;
    r.centroid[1] = y;
    r.halfSize[0] = halfX;
    r.halfSize[1] = halfY;
    r.angle = angle;
    r.area = int32_t(halfX * halfY);
    return r;
}

// Drives the tracker the way the finder does, one analysis per call.
struct Tracker {
    WindowSlots slots;
    std::vector<WindowRegion> regions;
    std::vector<int32_t> kept;
    std::vector<int8_t> slotOfRegion;
    TrackContext context = trackContext(0.5f, false, 10, 10);

    void analyse(uint64_t frameId, std::vector<WindowRegion> seen, double changeFraction = 0,
                 bool resetIds = false) {
        // Regions are replaced on each call; slots and context persist.
        regions = std::move(seen);
        kept.clear();
        // The first regions in given order are kept, at most 32 of them.
        for (int32_t r = 0; r < int32_t(regions.size()) && r < 32; ++r)
            kept.push_back(r);
        trackWindows(slots, regions, kept, changeFraction, resetIds, frameId, context,
                     slotOfRegion);
    }
    int activeCount() const {
        int n = 0;
        for (const WindowTrack& s : slots)
            n += s.active;
        return n;
    }
};

TEST(Tracker, GainsFromStability) {
    const struct {
        float stability;
        double alpha, beta, gamma;
    } cases[] = {
        {0.5f, 0.575, 0.23201754385964907, 0.55},
        {1.0f, 0.15000000000000002, 0.012162162162162165, 0.09999999999999998},
        {0.0f, 1, 1, 1},
        {-1.0f, 1, 1, 1},
        {3.0f, 0.15000000000000002, 0.012162162162162165, 0.09999999999999998},
    };
    for (const auto& c : cases) {
        const TrackContext t = trackContext(c.stability, false, 1, 1);
        EXPECT_DOUBLE_EQ(t.alpha, c.alpha) << "Stability " << c.stability;
        EXPECT_DOUBLE_EQ(t.beta, c.beta) << "Stability " << c.stability;
        EXPECT_DOUBLE_EQ(t.gamma, c.gamma) << "Stability " << c.stability;
    }
}

TEST(Tracker, StabilityZeroTakesTheMeasurementExactly) {
    Tracker t;
    t.context = trackContext(0.0f, false, 10, 10);
    t.analyse(10, {regionAt(100, 100, 40, 30, 0.1)});
    // Two frames after the first, so (106 − 100) / 2 = 3 px per frame.
    t.analyse(12, {regionAt(106, 97, 44, 28, 0.3)});
    const WindowTrack& s = t.slots[0];
    EXPECT_EQ(s.centre[0], 106.0);
    EXPECT_EQ(s.centre[1], 97.0);
    EXPECT_DOUBLE_EQ(s.angle, 0.3);
    EXPECT_EQ(s.halfSize[0], 44.0);
    EXPECT_EQ(s.halfSize[1], 28.0);
    EXPECT_DOUBLE_EQ(s.velocity[0], 3.0) << "(106 - 100) ÷ 2 frames";
    EXPECT_DOUBLE_EQ(s.velocity[1], -1.5);
    EXPECT_EQ(s.lastFrame, 12u);
}

TEST(Tracker, MovingWindowSettlesAtItsVelocityAndStillOneStopsExactly) {
    Tracker t;
    for (uint64_t f = 1; f <= 60; ++f)
        t.analyse(f, {regionAt(100 + 3.0 * f, 200)});
    const WindowTrack& s = t.slots[0];
    // The alpha-beta filter converges geometrically; after 60 steps only rounding is left.
    EXPECT_NEAR(s.velocity[0], 3.0, 1e-6);
    EXPECT_NEAR(s.velocity[1], 0.0, 1e-9);
    EXPECT_NEAR(s.centre[0], 280.0, 1e-5);
    for (uint64_t f = 61; f <= 120; ++f)
        t.analyse(f, {regionAt(280, 200)});
    // Velocity must be exactly zero after the stop, not just small.
    EXPECT_EQ(s.velocity[0], 0.0);
    EXPECT_EQ(s.velocity[1], 0.0);
    EXPECT_NEAR(s.centre[0], 280.0, 0.05);
}

TEST(Tracker, NewWindowsAreNumberedInReadingOrder) {
    Tracker t;
    // Two rows: y 100 (limit 100 + max(0.25 × 40, 30) = 130) and y 200; x decides within a row.
    t.analyse(1, {regionAt(500, 200), regionAt(300, 105), regionAt(100, 125), regionAt(700, 100),
                  regionAt(100, 200)});
    // Row one holds regions 2, 1 and 3 by x, taking slots 0, 1 and 2; row two holds regions 4 and
    // 0, taking slots 3 and 4.
    const int expectedSlot[] = {4, 1, 0, 2, 3};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(t.slotOfRegion[r], expectedSlot[r]) << "region " << r;
    EXPECT_EQ(t.slots[3].centre[0], 100.0);
}

TEST(Tracker, ThirteenWindowsNumberTwelveAndTheLastInReadingOrderGetsNone) {
    Tracker t;
    std::vector<WindowRegion> regions;
    // Region r comes from i = 12 − r on a grid five wide, so reading order is i and region 0 (i =
    // 12, at 300, 300) is last.
    for (int i = 12; i >= 0; --i)
        regions.push_back(regionAt(100 + 100 * (i % 5), 100 + 100 * (i / 5)));
    t.analyse(1, regions);
    EXPECT_EQ(t.activeCount(), 12);
    EXPECT_EQ(t.slotOfRegion[0], -1) << "the thirteenth in reading order: bottom row, right";
    for (int r = 1; r < 13; ++r)
        EXPECT_EQ(t.slotOfRegion[r], 12 - r) << "region " << r;
}

TEST(Tracker, LostWindowKeepsItsNumberForTenAnalyses) {
    // Ten misses keep the slot; the eleventh frees it.
    for (const int lost : {10, 11}) {
        Tracker t;
        t.analyse(1, {regionAt(100, 100), regionAt(400, 100)});
        for (int i = 0; i < lost; ++i)
            t.analyse(2 + i, {regionAt(400, 100)});
        EXPECT_EQ(t.slots[0].active, lost <= 10) << "lost for " << lost;
        if (lost <= 10) {
            EXPECT_EQ(t.slots[0].missed, lost);
        }
        // Back near its old place, with the other window now in slot 1.
        t.analyse(20, {regionAt(100, 100), regionAt(400, 100)});
        EXPECT_EQ(t.slotOfRegion[0], 0) << "lost for " << lost;
        EXPECT_EQ(t.slots[0].missed, 0);
        EXPECT_EQ(t.slotOfRegion[1], 1);
    }
}

TEST(Tracker, WindowLostForElevenTakesTheLowestFreeNumber) {
    Tracker t;
    t.analyse(1, {regionAt(100, 100), regionAt(400, 100)});
    for (int i = 0; i < 11; ++i)
        t.analyse(2 + i, {regionAt(100, 100)});
    EXPECT_FALSE(t.slots[1].active);
    // Region 0 matches slot 0; of the new regions, (400, 100) reads before (900, 500), so they
    // take the free slots 1 and 2 in that order.
    t.analyse(20, {regionAt(100, 100), regionAt(900, 500), regionAt(400, 100)});
    EXPECT_EQ(t.slotOfRegion[0], 0);
    EXPECT_EQ(t.slotOfRegion[2], 1) << "the first new window in reading order takes slot 1";
    EXPECT_EQ(t.slotOfRegion[1], 2);
}

TEST(Tracker, SceneResets) {
    const struct {
        double changeFraction;
        bool resetIds;
        bool regionsMove;
        bool renumbered;
        const char* why;
    } cases[] = {
        {0.2, false, false, false, "20 % of cells changing is no reset"},
        {0.21, false, false, true, "more than 20 % changing renumbers"},
        {0.0, true, false, true, "Reset IDs"},
        {0.0, false, true, true, "regions that match no followed window"},
    };
    for (const auto& c : cases) {
        Tracker t;
        t.analyse(1, {regionAt(100, 100), regionAt(400, 100)});
        // Slot 1 misses once here but stays active, so frame 3 can still match it unless the scene
        // resets.
        t.analyse(2, {regionAt(100, 100)}); // slot 1 lost
        const double shift = c.regionsMove ? 1000 : 0;
        t.analyse(3, {regionAt(405, 100 + shift), regionAt(105, 100 + shift)}, c.changeFraction,
                  c.resetIds);
        // Either way the left window holds slot 0, but a new window starts exactly at its
        // measurement while a followed one moves there by alpha = 0.575 only.
        EXPECT_EQ(t.slotOfRegion[1], 0) << c.why;
        EXPECT_EQ(t.slotOfRegion[0], 1) << c.why;
        // Followed: 100 + 0.575 × 5 = 102.875, with alpha 0.575 from Stability 0.5.
        EXPECT_EQ(t.slots[0].centre[0], c.renumbered ? 105.0 : 100 + 0.575 * 5) << c.why;
    }
}

TEST(Tracker, NoWindowAtAllKeepsWindowsAsLost) {
    Tracker t;
    t.analyse(1, {regionAt(100, 100), regionAt(400, 100)});
    // An empty analysis with no change only counts a miss on each slot.
    t.analyse(2, {});
    EXPECT_EQ(t.activeCount(), 2);
    EXPECT_EQ(t.slots[0].missed, 1);
    t.analyse(3, {}, 0.5);
    EXPECT_EQ(t.activeCount(), 0) << "losing more than 20 % of the cells at once drops them";
}

TEST(Tracker, UnmatchedRegionBesideAMatchedOneBecomesANewWindow) {
    Tracker t;
    t.analyse(1, {regionAt(100, 100)});
    // The small new region at (600, 400) takes the next free slot while slot 0 stays matched.
    t.analyse(2, {regionAt(100, 100), regionAt(600, 400, 10, 10)});
    EXPECT_EQ(t.slotOfRegion[0], 0);
    EXPECT_EQ(t.slotOfRegion[1], 1);
    EXPECT_EQ(t.slots[0].lastFrame, 2u);
}

TEST(Tracker, QuarterTurnUnwrappingSwapsHalfSizes) {
    // 40° in radians.
    const double forty = 0.6981317007977318;
    for (const bool follow3D : {false, true}) {
        TrackContext context = trackContext(0.0f, follow3D, 10, 10);
        WindowTrack slot;
        slot.active = true;
        slot.angle = forty;
        slot.halfSize[0] = 80;
        slot.halfSize[1] = 40;
        slot.lastFrame = 1;
        slot.rateState = 1;
        // Measured at −40° with the half sizes swapped relative to the slot's 80 × 40.
        const WindowRegion r = regionAt(0, 0, 41, 79, -forty);
        updateMatchedSlot(context, slot, r, 0, 2);
        // q = -1, residual 10°, measured angle 50°; Stability 0 takes it exactly.
        EXPECT_NEAR(slot.angle, 0.8726646259971648, 1e-12) << "3D " << follow3D;
        EXPECT_EQ(slot.halfSize[0], 79.0) << "3D " << follow3D;
        EXPECT_EQ(slot.halfSize[1], 41.0) << "3D " << follow3D;
        if (follow3D) {
            // 50° − 40° over one frame is 10° per frame, about 0.1745 radians, and the rate state
            // advances from 1 to 2.
            EXPECT_NEAR(slot.angleRate, 0.17453292519943295, 1e-12);
            EXPECT_EQ(slot.rateState, 2);
        }
    }
}

TEST(Tracker, RateModelRestartsAfterAMiss) {
    Tracker t;
    t.context = trackContext(0.5f, true, 10, 10);
    for (uint64_t f = 1; f <= 3; ++f)
        t.analyse(f, {regionAt(100, 100, 40 + f, 30, 0.01 * f)});
    EXPECT_EQ(t.slots[0].rateState, 2);
    EXPECT_NE(t.slots[0].angleRate, 0.0);
    t.analyse(4, {});
    // After the miss at frame 4, the rate model starts over from this measurement: state 1, zero
    // rate, angle and size taken as measured.
    t.analyse(5, {regionAt(100, 100, 50, 30, 0.2)});
    EXPECT_EQ(t.slots[0].rateState, 1);
    EXPECT_DOUBLE_EQ(t.slots[0].angle, 0.2);
    EXPECT_EQ(t.slots[0].angleRate, 0.0);
    EXPECT_EQ(t.slots[0].halfSize[0], 50.0);
}

TEST(Tracker, MatchCostCombinesDistanceAndSize) {
    WindowTrack slot;
    slot.active = true;
    slot.centre[0] = 100;
    slot.centre[1] = 100;
    slot.velocity[0] = 2;
    slot.halfSize[0] = 40;
    slot.halfSize[1] = 25;
    slot.lastFrame = 5;
    // Predicted at (110, 100) after 5 frames; 20 px away over a size of 40; area ratio e².
    const WindowRegion r = regionAt(110, 120, 40 * std::exp(1.0), 25);
    EXPECT_NEAR(matchCost(slot, r, 10, 10), 0.5 + 0.5, 1e-12);
}

} // namespace
} // namespace panefill

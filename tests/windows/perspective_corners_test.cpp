/*
 * Checks how a tracked window's corners and perspective follow a region's quad over successive
 * updateCorners calls. Each test builds a TrackContext with 3D follow on, cells of 10 × 8 px and a
 * chosen gamma, feeds regions centred at (500, 300), and reads back the slot's corners, rates,
 * perspective and face size. Corners come out as offsets divided by the half sizes passed in, so a
 * corner at −100 with half width 100 reads −1. The mode argument chooses between restarting, a
 * second sighting and steady tracking, and a slot carries its state from one call to the next.
 */
#include "windows/perspective_corners.h"

#include <cmath>
#include <gtest/gtest.h>

namespace panefill {
namespace {

// gamma is the share by which perspective moves towards its target on each update, and alpha
// weighs a measured corner against the predicted one, as the tests below trace.
TrackContext context3D(double gamma = 0.55) {
    TrackContext c;
    c.follow3D = true;
    c.cellW = 10;
    c.cellH = 8;
    c.alpha = 0.575;
    c.beta = 0.23201754385964907;
    c.gamma = gamma;
    return c;
}

// A region centred at (500, 300), unturned, with the given corners in any order.
WindowRegion regionWithCorners(const double (&corners)[4][2]) {
    WindowRegion r;
    r.centroid[0] = 500;
    r.centroid[1] = 300;
    r.hasQuad = true;
    for (int i = 0; i < 4; ++i) {
        r.cornerX[i] = 500 + corners[i][0];
        r.cornerY[i] = 300 + corners[i][1];
    }
    return r;
}

// A 200 × 100 box whose corners lie exactly on its own outline, so no corner deviates from it.
constexpr double kRectangle[4][2] = {{-100, -50}, {100, -50}, {100, 50}, {-100, 50}};
// Top side narrower by 30 px at each end: three cells off the box.
constexpr double kTrapezoid[4][2] = {{-70, -50}, {70, -50}, {100, 50}, {-100, 50}};

TEST(Quad, CornersInAnyRotationOfTheirListComeOutInBoxOrder) {
    // Directions of the box corners of a 200 × 100 box seen from its centre.
    const double boxPsi[4] = {std::atan2(-50, -100), std::atan2(-50, 100), std::atan2(50, 100),
                              std::atan2(50, -100)};
    // Both directions and all four starting points: for dir −1 and shift 1 the list holds box
    // corners 1, 0, 3, 2, and order must map them back to 0, 1, 2, 3.
    for (const int dir : {1, -1}) {
        for (int shift = 0; shift < 4; ++shift) {
            double psi[4];
            int source[4];
            for (int i = 0; i < 4; ++i) {
                source[i] = ((shift + dir * i) % 4 + 4) % 4;
                psi[i] = boxPsi[source[i]];
            }
            int order[4];
            orderCorners(psi, order);
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(source[order[j]], j) << "direction " << dir << ", shift " << shift;
        }
    }
}

TEST(Quad, TargetWeightRampsFromAThirdToAWholeCell) {
    const struct {
        double dev, weight;
    } cases[] = {{0, 0}, {3.5, 0}, {10, 1}, {20, 1}, {6.75, 0.5}};
    for (const auto& c : cases)
        EXPECT_NEAR(cornerTargetWeight(c.dev, 10), c.weight, 1e-12) << c.dev;
}

TEST(Quad, RectangleOnItsBoxIsTrackedWithoutPerspective) {
    WindowTrack slot;
    const WindowRegion r = regionWithCorners(kRectangle);
    // A fresh slot in restart mode: all four corners agree with the box, so perspective stays 0.
    updateCorners(context3D(), slot, r, 0, 100, 50, true, kCornerRestart, 1);
    EXPECT_TRUE(slot.quadTracked);
    EXPECT_EQ(slot.perspective, 0.0);
    for (int j = 0; j < 4; ++j) {
        EXPECT_DOUBLE_EQ(slot.corners[j][0], kBoxCorners[j][0]) << "corner " << j;
        EXPECT_DOUBLE_EQ(slot.corners[j][1], kBoxCorners[j][1]) << "corner " << j;
    }
}

TEST(Quad, TrapezoidTakesFullPerspectiveNewAndMovesByGammaWhenFollowed) {
    const TrackContext context = context3D(0.55);
    WindowTrack fresh;
    const WindowRegion trapezoid = regionWithCorners(kTrapezoid);
    updateCorners(context, fresh, trapezoid, 0, 100, 50, true, kCornerRestart, 1);
    // Each top corner of the trapezoid is 30 px off the box, past the 10 px full-weight point, so
    // the target is 1 and a restart takes it whole; −70 ÷ 100 gives −0.7.
    EXPECT_EQ(fresh.perspective, 1.0);
    EXPECT_DOUBLE_EQ(fresh.corners[0][0], -0.7);

    WindowTrack followed;
    updateCorners(context, followed, regionWithCorners(kRectangle), 0, 100, 50, true,
                  kCornerRestart, 1);
    // Perspective starts at 0 from the rectangle, so one step towards target 1 gives 0.55; the
    // next gives 0.55 + 0.55 × (1 − 0.55).
    updateCorners(context, followed, trapezoid, 0, 100, 50, false, kCornerSecond, 1);
    EXPECT_DOUBLE_EQ(followed.perspective, 0.55);
    updateCorners(context, followed, trapezoid, 0, 100, 50, false, kCornerTracking, 1);
    EXPECT_DOUBLE_EQ(followed.perspective, 0.55 + 0.55 * 0.45);
}

TEST(Quad, LostCornersFadeByGammaAndDropBelowOnePercent) {
    WindowRegion none;
    none.centroid[0] = 500;
    none.centroid[1] = 300;
    for (const double gamma : {0.55, 1.0}) {
        WindowTrack slot;
        updateCorners(context3D(gamma), slot, regionWithCorners(kTrapezoid), 0, 100, 50, true,
                      kCornerRestart, 1);
        // With gamma 0.55 the perspective shrinks as 0.45 to the power n and falls below 0.01
        // after six updates; the assertion stops a loop that never ends.
        double expected = 1;
        int updates = 0;
        while (slot.quadTracked) {
            updateCorners(context3D(gamma), slot, none, 0, 100, 50, false, kCornerTracking, 1);
            expected -= gamma * expected;
            EXPECT_DOUBLE_EQ(slot.perspective, expected);
            ASSERT_LT(++updates, 20);
        }
        EXPECT_LT(slot.perspective, 0.01);
        if (gamma == 1.0) {
            EXPECT_EQ(updates, 1) << "Stability 0 drops the corners at once";
        }
    }
}

TEST(Quad, CornersFollowWithRatesAndRestartOnModeZero) {
    const TrackContext context = context3D();
    WindowTrack slot;
    // Mode 0 sets the corners, mode 1 takes a rate over the frame count passed last, and mode 2
    // predicts with that rate and blends in the measurement by alpha: −0.55 + 0.575 × (−0.7 +
    // 0.55) = −0.63625.
    updateCorners(context, slot, regionWithCorners(kRectangle), 0, 100, 50, true, 0, 1);
    updateCorners(context, slot, regionWithCorners(kTrapezoid), 0, 100, 50, false, 1, 2);
    EXPECT_DOUBLE_EQ(slot.corners[0][0], -0.7);
    EXPECT_DOUBLE_EQ(slot.cornerRates[0][0], 0.15) << "(−0.7 − (−1)) ÷ 2 frames";
    updateCorners(context, slot, regionWithCorners(kTrapezoid), 0, 100, 50, false, 2, 1);
    const double predicted = -0.7 + 0.15;
    EXPECT_DOUBLE_EQ(slot.corners[0][0], predicted + context.alpha * (-0.7 - predicted));
    // Mode 0 again discards the blend and the rate and takes the rectangle as measured.
    updateCorners(context, slot, regionWithCorners(kRectangle), 0, 100, 50, false, 0, 1);
    EXPECT_DOUBLE_EQ(slot.corners[0][0], -1.0);
    EXPECT_EQ(slot.cornerRates[0][0], 0.0);
}

TEST(Quad, WithoutThreeDFollowNothingChanges) {
    TrackContext flat = context3D();
    flat.follow3D = false;
    WindowTrack slot;
    // With follow3D off, even a restart leaves the slot untouched: no quad and no face size.
    updateCorners(flat, slot, regionWithCorners(kTrapezoid), 0, 100, 50, true, 0, 1);
    EXPECT_FALSE(slot.quadTracked);
    EXPECT_EQ(slot.faceSize[0], 0.0);
}

TEST(Quad, DegenerateSizeKeepsCornersAndFadesPerspective) {
    WindowTrack slot;
    updateCorners(context3D(), slot, regionWithCorners(kTrapezoid), 0, 100, 50, true, 0, 1);
    // A half size of 0.4 instead of 100: the corners keep their last values and perspective fades
    // once by gamma, 1 − 0.55 × 1 = 0.45.
    updateCorners(context3D(), slot, regionWithCorners(kTrapezoid), 0, 0.4, 50, false, 2, 1);
    EXPECT_TRUE(slot.quadTracked);
    EXPECT_DOUBLE_EQ(slot.perspective, 0.45);
    EXPECT_FALSE(std::isnan(slot.corners[0][0]));
}

TEST(Quad, FaceSizeJumpsUpSinksSlowlyAndFollowsWhenSteady) {
    const TrackContext context = context3D();
    const WindowRegion r = regionWithCorners(kRectangle);
    WindowTrack slot;
    updateCorners(context, slot, r, 0, 100, 50, true, 0, 1);
    for (int i = 1; i <= 5; ++i) {
        // Each larger size replaces the estimate at once.
        updateCorners(context, slot, r, 0, 100 + 10 * i, 50, false, 2, 1);
        EXPECT_DOUBLE_EQ(slot.faceSize[0], 100 + 10 * i + 0.0) << "growing: the latest size";
    }
    // Shrinking to 80: the estimate stays near 150 until 12 steady updates have passed.
    updateCorners(context, slot, r, 0, 80, 50, false, 2, 1);
    // A smaller size moves the estimate by only 0.0015 of the gap: 150 − 0.105 = 149.895.
    double expected = 150 + 0.0015 * (80 - 150);
    EXPECT_DOUBLE_EQ(slot.faceSize[0], expected);
    for (int i = 1; i < 12; ++i) {
        updateCorners(context, slot, r, 0, 80, 50, false, 2, 1);
        expected += 0.0015 * (80 - expected);
        EXPECT_DOUBLE_EQ(slot.faceSize[0], expected) << "steady update " << i;
    }
    // The twelfth steady update switches the step to 0.2 of the gap.
    updateCorners(context, slot, r, 0, 80, 50, false, 2, 1);
    EXPECT_EQ(slot.stableCount, 12);
    expected += 0.2 * (80 - expected);
    EXPECT_DOUBLE_EQ(slot.faceSize[0], expected);
}

} // namespace
} // namespace panefill

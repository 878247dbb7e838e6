/*
 * Checks packSlotUniforms, which turns tracked windows into per-slot uniforms, and
 * squareToQuadInverse. Each test builds WindowSlots by hand, packs them with a frame counter, an
 * output height of 180 and SlotPackSettings, then reads the fields back. In c, the centre has y
 * measured upward, followed by the rotation's cosine and sine. In e come the half sizes and a draw
 * flag, and in xf the scale, offsets and source cell. The rows q0 to q2 hold an inverse
 * homography, and their fourth entries carry a perspective flag and a face-on aspect.
 */
#include "option_codes.h"
#include "slot_packing.h"

#include <cmath>
#include <gtest/gtest.h>

namespace panefill {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Values are computed in double and stored as float: 1e-4 relative is well above float rounding
// of pixel-sized numbers and far below anything a wrong formula would produce.
constexpr float kTol = 1e-4f;

// Builds an active track last seen at frame lastFrame; every field not set here keeps
// WindowTrack's own defaults.
WindowTrack seenWindow(double x, double y, double hw, double hh, uint64_t lastFrame) {
    WindowTrack t;
    t.active = true;
    t.centre[0] = x;
    t.centre[1] = y;
    t.halfSize[0] = hw;
    t.halfSize[1] = hh;
    t.lastFrame = lastFrame;
    t.region = 0;
    return t;
}

// Applies an inverse homography row set to an offset and divides by the third component.
void applyInverse(const SlotUniforms& u, int s, double x, double y, double& uu, double& vv) {
    // Only the first three entries of each row form the matrix; the fourth carries other data,
    // such as the perspective flag in q0 and the face-on aspect in q1.
    const auto dot = [&](const std::array<float, 4>& r) { return r[0] * x + r[1] * y + r[2]; };
    const double w = dot(u.q2[s]);
    uu = dot(u.q0[s]) / w;
    vv = dot(u.q1[s]) / w;
}

TEST(SlotUniforms, ExtrapolationIsCappedAtFourFrames) {
    WindowSlots slots;
    slots[0] = seenWindow(100, 50, 20, 10, 10);
    slots[0].velocity[0] = 2;
    slots[0].velocity[1] = -1;
    SlotUniforms u;
    struct Case {
        uint64_t counter;
        float x, yUp;
    };
    // Frame 10 is the last analysis, so counter 12 moves the centre by two velocities: x 100 + 2*2
    // = 104 and y 50 - 2 = 48, which is 132 measured up from the 180 pixel bottom. From counter 14
    // on the shift stays at four frames, and counter 5, before the last analysis, is expected to
    // give that same capped position.
    for (const Case c : {Case{10, 100, 130}, Case{12, 104, 132}, Case{14, 108, 134},
                         Case{20, 108, 134}, Case{5, 108, 134}}) {
        packSlotUniforms(slots, c.counter, 180, SlotPackSettings{}, u);
        EXPECT_NEAR(u.c[0][0], c.x, kTol) << "counter " << c.counter;
        EXPECT_NEAR(u.c[0][1], c.yUp, kTol) << "counter " << c.counter;
    }
}

TEST(SlotUniforms, RatesApplyOnlyWith3DFollow) {
    WindowSlots slots;
    slots[0] = seenWindow(100, 50, 20, 10, 10);
    slots[0].angle = 0.1;
    slots[0].angleRate = 0.05;
    slots[0].halfSizeRate[0] = 1.5;
    slots[0].halfSizeRate[1] = -6; // would shrink below one pixel
    SlotPackSettings follow;
    SlotUniforms u;
    // Counter 12 is two frames after frame 10, so the angle becomes 0.1 + 2*0.05 = 0.2, packed as
    // the cosine and sine of -0.2. The half width becomes 20 + 2*1.5 = 23, and the half height 10
    // - 2*6 = -2 is raised to the one pixel floor.
    packSlotUniforms(slots, 12, 180, follow, u);
    EXPECT_NEAR(u.c[0][2], std::cos(-0.2), kTol);
    EXPECT_NEAR(u.c[0][3], std::sin(-0.2), kTol);
    EXPECT_NEAR(u.e[0][0], 23, kTol);
    EXPECT_NEAR(u.e[0][1], 1, kTol) << "half sizes stay at least one pixel";

    SlotPackSettings flat;
    flat.follow3D = false;
    // Without 3D Follow the rates are ignored and the last analysed angle and half sizes are
    // packed as they are.
    packSlotUniforms(slots, 12, 180, flat, u);
    EXPECT_NEAR(u.c[0][2], std::cos(-0.1), kTol);
    EXPECT_NEAR(u.e[0][0], 20, kTol);
    EXPECT_NEAR(u.e[0][1], 10, kTol);
}

TEST(SlotUniforms, UprightBoxWithoutFollowRotation) {
    WindowSlots slots;
    slots[0] = seenWindow(100, 50, 40, 20, 1);
    slots[0].angle = kPi / 6;
    SlotPackSettings s;
    s.followRotation = false;
    s.follow3D = false;
    SlotUniforms u;
    struct Case {
        int fit;
        float bx, by;
    };
    const float c30 = float(std::cos(kPi / 6)), s30 = 0.5f;
    // With rotation not followed the box is drawn upright. Cover and Stretch grow it to the
    // bounding box of the turned 40 by 20 box, 40cos30 + 20sin30 by 40sin30 + 20cos30, while
    // Contain keeps the tracked half sizes.
    for (const Case c :
         {Case{kFitCover, 40 * c30 + 20 * s30, 40 * s30 + 20 * c30}, Case{kFitContain, 40, 20},
          Case{kFitStretch, 40 * c30 + 20 * s30, 40 * s30 + 20 * c30}}) {
        s.fit = c.fit;
        packSlotUniforms(slots, 1, 180, s, u);
        EXPECT_FLOAT_EQ(u.c[0][2], 1) << "fit " << c.fit;
        EXPECT_FLOAT_EQ(u.c[0][3], 0) << "fit " << c.fit;
        EXPECT_NEAR(u.e[0][0], c.bx, kTol) << "fit " << c.fit;
        EXPECT_NEAR(u.e[0][1], c.by, kTol) << "fit " << c.fit;
    }
}

TEST(SlotUniforms, OnlyActiveSeenSlotsAreDrawnButAllGetTheirTransform) {
    WindowSlots slots;
    slots[0] = seenWindow(10, 10, 5, 5, 1);
    slots[1] = seenWindow(10, 10, 5, 5, 1);
    slots[1].missed = 1;
    SlotPackSettings s;
    s.allScale = 2;
    s.frames[0].scale = 0.5f;
    s.frames[1].x = 0.4f;
    s.frames[1].y = -1;
    SlotUniforms u;
    // Slot 1 has missed a frame and slot 2 is empty, so only slot 0 gets a draw flag of 1. The
    // transform is still packed for every slot. Scale is All Scale times the frame's own scale,
    // frame offsets 0.4 and -1 come out as 0.2 and -0.5, and the empty slot 2 still carries All
    // Scale 2.
    packSlotUniforms(slots, 1, 180, s, u);
    EXPECT_EQ(u.e[0][2], 1);
    EXPECT_EQ(u.e[1][2], 0) << "a missed window is not drawn";
    EXPECT_EQ(u.e[2][2], 0) << "an empty slot is not drawn";
    EXPECT_FLOAT_EQ(u.xf[0][0], 1) << "All Scale 2 x Frame 1 Scale 0.5";
    EXPECT_FLOAT_EQ(u.xf[1][1], 0.2f);
    EXPECT_FLOAT_EQ(u.xf[1][2], -0.5f);
    EXPECT_FLOAT_EQ(u.xf[2][0], 2);
}

TEST(SlotUniforms, SourceCellFollowsFrameSource) {
    WindowSlots slots;
    SlotPackSettings s;
    struct Case {
        int slot;
        float source;
        float cell;
    };
    // Source 0, or anything that rounds below 1, keeps the slot's own cell; otherwise the cell is
    // the source rounded to the nearest whole number less one, so 2.5 gives 2 and 2.4 gives 1.
    // Settings carry over from case to case, each changing only its own slot.
    const Case cases[] = {{2, 0, 2},    {2, 1, 0},    {0, 12, 11},  {0, 13, 12},
                          {5, 2.5f, 2}, {5, 2.4f, 1}, {7, 0.4f, 7}, {7, -3, 7}};
    for (const Case& c : cases) {
        s.frames[c.slot].source = c.source;
        SlotUniforms u;
        packSlotUniforms(slots, 1, 180, s, u);
        EXPECT_FLOAT_EQ(u.xf[c.slot][3], c.cell) << "slot " << c.slot << " source " << c.source;
    }
}

TEST(SlotUniforms, FaceOnAspectReplacesAClearlyDifferentBoxAspect) {
    WindowSlots slots;
    slots[0] = seenWindow(100, 50, 40, 20, 1); // box aspect 2
    slots[0].faceSize[0] = 30;
    slots[0].faceSize[1] = 10;
    slots[1] = seenWindow(100, 50, 40, 20, 1);
    slots[1].faceSize[0] = 2.002;
    slots[1].faceSize[1] = 1; // within 0.2 % of the box aspect
    SlotUniforms u;
    // Slot 0's face-on aspect 30/10 = 3 differs clearly from the box's 40/20 = 2 and is stored in
    // q1[s][3]. Slot 1's 2.002 is within 0.2 % of the box aspect and leaves 0 there, so the box
    // aspect stands.
    packSlotUniforms(slots, 1, 180, SlotPackSettings{}, u);
    EXPECT_NEAR(u.q1[0][3], 3, kTol);
    EXPECT_EQ(u.q1[1][3], 0);
    EXPECT_EQ(u.q0[0][3], 0) << "no corners, no perspective";

    SlotPackSettings flat;
    flat.follow3D = false;
    packSlotUniforms(slots, 1, 180, flat, u);
    EXPECT_EQ(u.q1[0][3], 0) << "without 3D Follow the box aspect is used";
}

// Builds a tracked quad on a window at (160, 90) with half sizes 80 by 40; corners are in half
// size units of that box and p is the perspective weight.
WindowTrack quadWindow(const double corners[4][2], double p) {
    WindowTrack t = seenWindow(160, 90, 80, 40, 1);
    t.quadTracked = true;
    t.perspective = p;
    for (int j = 0; j < 4; ++j) {
        t.corners[j][0] = corners[j][0];
        t.corners[j][1] = corners[j][1];
    }
    return t;
}

TEST(SlotUniforms, PerspectiveInverseTakesTheCornersToTheUnitSquare) {
    // A trapezoid whose top edge is half as wide as the bottom one, wider than the box at the
    // bottom right, turned by 0.3 rad.
    const double corners[4][2] = {{-0.5, -1}, {0.5, -1}, {1.2, 1}, {-1, 1}};
    WindowSlots slots;
    slots[0] = quadWindow(corners, 1);
    slots[0].angle = 0.3;
    SlotUniforms u;
    packSlotUniforms(slots, 1, 180, SlotPackSettings{}, u);
    ASSERT_EQ(u.q0[0][3], 1);
    EXPECT_NEAR(u.q1[0][3], 2, kTol) << "box aspect without a face-on estimate";
    EXPECT_NEAR(u.e[0][0], 96, kTol) << "the box grows to hold corner 2 at 1.2 half widths";
    EXPECT_NEAR(u.e[0][1], 40, kTol);

    // Corner j in upward pixels from the centre, and the (u, v) it must map to.
    const double expectUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const double a = 0.3;
    for (int j = 0; j < 4; ++j) {
        // Each corner is scaled to pixels, turned by the track angle and flipped in y, giving the
        // offset the packed inverse is applied to.
        const double X = corners[j][0] * 80, Y = corners[j][1] * 40;
        const double x = std::cos(a) * X - std::sin(a) * Y;
        const double y = -(std::sin(a) * X + std::cos(a) * Y);
        double uu, vv;
        applyInverse(u, 0, x, y, uu, vv);
        EXPECT_NEAR(uu, expectUV[j][0], 1e-4) << "corner " << j;
        EXPECT_NEAR(vv, expectUV[j][1], 1e-4) << "corner " << j;
    }
}

TEST(SlotUniforms, PerspectiveWeightBlendsTowardsTheBox) {
    // With p = 0.5 corner 0 at (-0.5, -1) sits at (-0.75, -1); the unit box corners stay put.
    const double corners[4][2] = {{-0.5, -1}, {1, -1}, {1, 1}, {-1, 1}};
    WindowSlots slots;
    slots[0] = quadWindow(corners, 0.5);
    SlotUniforms u;
    packSlotUniforms(slots, 1, 180, SlotPackSettings{}, u);
    ASSERT_EQ(u.q0[0][3], 1);
    double uu, vv;
    // The angle is 0 here, so corner 0's blended position (-0.75, -1) in half sizes becomes (-60,
    // 40) once y is flipped, and it must map to (0, 1).
    applyInverse(u, 0, -0.75 * 80, 40, uu, vv);
    EXPECT_NEAR(uu, 0, 1e-4);
    EXPECT_NEAR(vv, 1, 1e-4);
}

TEST(SlotUniforms, CornerRatesAreExtrapolated) {
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    WindowSlots slots;
    slots[0] = quadWindow(corners, 1);
    slots[0].cornerRates[1][0] = 0.1; // top right drifts outwards
    SlotUniforms u;
    packSlotUniforms(slots, 3, 180, SlotPackSettings{}, u); // two frames after the analysis
    ASSERT_EQ(u.q0[0][3], 1);
    double uu, vv;
    // Two frames at 0.1 half widths per frame move corner 1 from x 1 to 1.2, that is 96 pixels,
    // and the inverse must now send it to (1, 1).
    applyInverse(u, 0, 1.2 * 80, 40, uu, vv);
    EXPECT_NEAR(uu, 1, 1e-4);
    EXPECT_NEAR(vv, 1, 1e-4);
}

TEST(SlotUniforms, DegenerateCornersFallBackToTheFlatWindow) {
    struct Case {
        const char* what;
        double corners[4][2];
        double p;
        bool tracked;
    };
    const Case cases[] = {
        {"collinear", {{-1, 0}, {0, 0}, {1, 0}, {2, 0}}, 1, true},
        {"corners on one point", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 1, true},
        {"overflowing corners", {{-1e300, -1}, {1e300, -1}, {1, 1e300}, {-1, 1}}, 1, true},
        {"weight at the limit", {{-0.5, -1}, {0.5, -1}, {1, 1}, {-1, 1}}, 0.002, true},
        {"not tracked", {{-0.5, -1}, {0.5, -1}, {1, 1}, {-1, 1}}, 1, false},
    };
    for (const Case& c : cases) {
        WindowSlots slots;
        slots[0] = quadWindow(c.corners, c.p);
        slots[0].quadTracked = c.tracked;
        slots[0].faceSize[0] = 30;
        slots[0].faceSize[1] = 10;
        SlotUniforms u;
        // Every case must leave the window drawn flat, with no perspective flag, half sizes still
        // 80 by 40 and the face-on aspect 3 kept. No entry of the homography rows may be infinite
        // or NaN. A weight of 0.002 is expected to count as no perspective.
        packSlotUniforms(slots, 1, 180, SlotPackSettings{}, u);
        EXPECT_EQ(u.q0[0][3], 0) << c.what;
        EXPECT_EQ(u.e[0][2], 1) << c.what;
        EXPECT_NEAR(u.e[0][0], 80, kTol) << c.what;
        EXPECT_NEAR(u.e[0][1], 40, kTol) << c.what;
        EXPECT_NEAR(u.q1[0][3], 3, kTol) << c.what << ": the face-on aspect stays";
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(std::isfinite(u.q0[0][k]) && std::isfinite(u.q1[0][k]) &&
                        std::isfinite(u.q2[0][k]))
                << c.what;
        }
    }
}

TEST(SlotUniforms, SquareToQuadInverseRejectsCollinearCorners) {
    const double x[4] = {0, 1, 2, 3}, y[4] = {0, 1, 2, 3};
    // Filled with 7 so the test can tell whether a failed inversion wrote anything.
    double inv[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    EXPECT_FALSE(squareToQuadInverse(x, y, inv));
    EXPECT_EQ(inv[0][0], 7) << "left untouched";
}

} // namespace
} // namespace panefill

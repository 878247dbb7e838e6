// The window areas over random scenes, checked pixel by pixel against the claim worked out here
// in double precision, with windows that may be drawn anywhere within a reach of where the scene
// puts them: the base program and the areas' rectangles draw every pixel, a pixel that a window
// can claim is never left to the base program alone, and a one-window rectangle holds no pixel
// that another window can claim.
#include "compositing_geometry.h"
#include "window_areas.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace panefill {
namespace {

struct Scene {
    int w = 0, h = 0, gridW = 0, gridH = 0;
    std::vector<uint8_t> labels;
    SlotUniforms slots;
    std::array<float, kWindowSlots> reach{}; // how far each window's corners may move
    std::array<float, 4> out{};
};

// Half a pixel either side of the claim's border, and of a cell's: far beyond float rounding.
// A pixel claimable half a pixel inside must be drawn by a window's program; one claimable half
// a pixel outside must not be in another window's one-window rectangles.
constexpr double kSafety = 0.5;

// Whether the box of slot s, grown by grow pixels, holds the point, by the rule of the program.
bool inGrownBox(const Scene& sc, int s, double x, double y, double grow) {
    const auto& c = sc.slots.c[size_t(s)];
    const auto& e = sc.slots.e[size_t(s)];
    if (e[2] < 0.5f) return false;
    const double dx = x - c[0], dy = y - c[1];
    const double lx = std::abs(c[2] * dx + c[3] * dy), ly = std::abs(-c[3] * dx + c[2] * dy);
    return lx < std::max(double(e[0]), 1.0) + grow && ly < std::max(double(e[1]), 1.0) + grow;
}

// Whether any slot other than except can claim the pixel's centre, wherever its box moves within
// its reach: the box grown by the claim's margin, the reach and, with softEdges, the soft edge's
// reach, with the border moved out by slack pixels (in, when negative). A window pixel that no
// label claims goes to a box that holds it, so the labels do not narrow it.
bool claimable(const Scene& sc, int px, int py, bool softEdges, double slack, int except = -1) {
    const double x = px + 0.5, y = py + 0.5;
    const double margin = claimMargin(sc.out[3]) + (softEdges ? kSoftEdgeReach : 0);
    for (int s = 0; s < kWindowSlots; ++s) {
        if (s != except && inGrownBox(sc, s, x, y, margin + sc.reach[size_t(s)] + slack)) {
            return true;
        }
    }
    return false;
}

bool inside(const PixelRect& r, int x, int y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

template <typename Rects>
bool anyHolds(const Rects& rects, int count, int x, int y) {
    for (int i = 0; i < count; ++i) {
        if (inside(rects[size_t(i)], x, y)) return true;
    }
    return false;
}

bool windowProgramDraws(const WindowArea& a, int x, int y) {
    return anyHolds(a.claimed, a.claimedCount, x, y) ||
           anyHolds(a.markedClaimed, a.markedClaimedCount, x, y) ||
           anyHolds(a.rects, a.rectCount, x, y) ||
           anyHolds(a.oneWindowRects, a.oneWindowCount, x, y);
}

Scene randomScene(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    Scene sc;
    sc.w = 40 + int(unit(random) * 160);
    sc.h = 30 + int(unit(random) * 120);
    sc.gridW = unit(random) < 0.5 ? 16 : 32;
    sc.gridH = std::max(1, int(std::lround(double(sc.gridW) * sc.h / sc.w)));
    sc.out = {float(sc.w), float(sc.h), 1.0f, float(sc.w) / sc.gridW};
    const int windows = int(unit(random) * (kWindowSlots + 1));
    for (int s = 0; s < windows; ++s) {
        const double angle = unit(random) < 0.4 ? 0 : (unit(random) - 0.5) * 3.2;
        sc.slots.c[size_t(s)] = {float(unit(random) * sc.w * 1.2 - 0.1 * sc.w),
                                 float(unit(random) * sc.h * 1.2 - 0.1 * sc.h),
                                 float(std::cos(angle)), float(std::sin(angle))};
        sc.slots.e[size_t(s)] = {float(0.5 + unit(random) * sc.w / 3),
                                 float(0.5 + unit(random) * sc.h / 3),
                                 unit(random) < 0.85 ? 1.0f : 0.0f, 0};
        sc.slots.xf[size_t(s)] = {1, 0, 0, 0};
        if (unit(random) < 0.5) sc.reach[size_t(s)] = float(unit(random) * sc.w / 8);
    }
    // Each cell names a window whose box holds its centre, mostly, or none, or at times any.
    sc.labels.assign(size_t(sc.gridW) * sc.gridH, 0);
    for (int row = 0; row < sc.gridH; ++row) {
        for (int col = 0; col < sc.gridW; ++col) {
            const double x = (col + 0.5) * sc.w / sc.gridW, y = (row + 0.5) * sc.h / sc.gridH;
            uint8_t& label = sc.labels[size_t(row) * sc.gridW + col];
            for (int s = 0; s < windows && label == 0; ++s) {
                if (inGrownBox(sc, s, x, y, 0) && unit(random) < 0.9) label = uint8_t(s + 1);
            }
            if (unit(random) < 0.03) label = uint8_t(1 + int(unit(random) * kWindowSlots));
        }
    }
    return sc;
}

TEST(WindowAreas, DrawEveryPixelAndLeaveNoClaimToTheBase) {
    std::mt19937 random(20261214);
    for (int n = 0; n < 150; ++n) {
        const Scene sc = randomScene(random);
        const bool marks = n % 3 == 0;
        const bool softEdges = n % 4 != 1;
        WindowAreas areas;
        findWindowAreas(sc.slots, sc.reach, sc.out, marks, softEdges,
                        {sc.labels.data(), sc.gridW, sc.gridH}, areas);
        SCOPED_TRACE("scene " + std::to_string(n) + ", " + std::to_string(sc.w) + " x " +
                     std::to_string(sc.h) + (marks ? ", marks" : "") +
                     (softEdges ? ", soft edges" : ""));
        ASSERT_LE(areas.count, kWindowSlots);
        ASSERT_LE(areas.baseCount, int(areas.base.size()));
        for (int i = 0; i < areas.count; ++i) {
            const WindowArea& a = areas.areas[size_t(i)];
            ASSERT_LE(a.claimedCount, int(a.claimed.size()));
            ASSERT_LE(a.markedClaimedCount, int(a.markedClaimed.size()));
            ASSERT_LE(a.rectCount, int(a.rects.size()));
            ASSERT_LE(a.oneWindowCount, int(a.oneWindowRects.size()));
        }
        int undrawn = 0, leftToBase = 0, sharedAlone = 0;
        for (int y = 0; y < sc.h; ++y) {
            for (int x = 0; x < sc.w; ++x) {
                bool byWindows = false;
                for (int i = 0; i < areas.count && !byWindows; ++i)
                    byWindows = windowProgramDraws(areas.areas[size_t(i)], x, y);
                undrawn += !byWindows && !anyHolds(areas.base, areas.baseCount, x, y);
                leftToBase += !byWindows && claimable(sc, x, y, softEdges, -kSafety);
                for (int i = 0; i < areas.count; ++i) {
                    const WindowArea& a = areas.areas[size_t(i)];
                    sharedAlone += anyHolds(a.oneWindowRects, a.oneWindowCount, x, y) &&
                                   claimable(sc, x, y, softEdges, kSafety, a.slot);
                }
            }
        }
        EXPECT_EQ(undrawn, 0) << "pixels no program draws";
        EXPECT_EQ(leftToBase, 0) << "pixels a window can claim, drawn by the base program alone";
        EXPECT_EQ(sharedAlone, 0) << "pixels of one-window rectangles another window can claim";
    }
}

} // namespace
} // namespace panefill

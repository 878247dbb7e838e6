// The numbers the GPU gives windows found in a frame, against the window tracker's on the same
// windows and tracks: at a start, after small moves, with windows added, lost and moved away, and
// after a cut; and what the pass then draws: the windows' block rows and the cells' labels.
#include "effect_gl_test.h"
#include "gl/fullscreen_triangle.h"
#include "gl/render_target.h"
#include "gl/shader_source.h"
#include "gl/texture.h"
#include "window_numbers.h"
#include "windows/window_tracker.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace panefill {
namespace {

constexpr int kGridW = 64;
constexpr int kGridH = 36;
constexpr double kCell = 10;
constexpr double kOutH = kGridH * kCell;
constexpr int kRows = 8;

// Windows as the extraction leaves them, largest first.
std::vector<WindowRegion> sortedRegions(std::vector<WindowRegion> regions) {
    std::stable_sort(regions.begin(), regions.end(),
                     [](const WindowRegion& a, const WindowRegion& b) { return a.area > b.area; });
    return regions;
}

WindowRegion regionAt(double x, double y, double hx, double hy, double angle = 0) {
    WindowRegion r;
    r.centroid[0] = x;
    r.centroid[1] = y;
    r.halfSize[0] = hx;
    r.halfSize[1] = hy;
    r.angle = angle;
    r.area = int32_t(std::lround(4 * hx * hy / (kCell * kCell)));
    return r;
}

// The found windows' table as the region pass lays it out.
std::vector<float> regionTable(const std::vector<WindowRegion>& regions) {
    std::vector<float> t(size_t(WindowNumbers::kFound) * 3 * 4, 0.0f);
    for (size_t k = 0; k < regions.size(); ++k) {
        const WindowRegion& r = regions[k];
        const float row0[4] = {float(r.centroid[0]), float(r.centroid[1]), float(r.area),
                               float(k + 1)};
        const float row1[4] = {float(r.halfSize[0]), float(r.halfSize[1]), float(r.angle), 1};
        std::copy(row0, row0 + 4, t.begin() + k * 4);
        std::copy(row1, row1 + 4, t.begin() + (WindowNumbers::kFound + k) * 4);
    }
    return t;
}

class WindowNumbersTest : public test::EffectGlTest {
protected:
    void SetUp() override {
        test::EffectGlTest::SetUp();
        ASSERT_TRUE(numbers.build(qx::fullscreenVertexSource()));
        triangle.create();
        ASSERT_TRUE(windows.ensure(kWindowSlots, kRows, GL_RGBA32F, false));
    }
    void TearDown() override {
        numbers.release();
        triangle.release();
        windows.release();
        regions.release();
        kept.release();
        decision.release();
        test::EffectGlTest::TearDown();
    }

    // Runs the pass on found windows and tracks; returns per found window the slot it took.
    std::vector<int> number(const std::vector<WindowRegion>& found, const WindowSlots& slots,
                            bool cut, uint64_t frame, GLuint onlyIf = 0,
                            const std::vector<float>& keptCells = {}) {
        const qx::TextureDesc floats{GL_RGBA32F};
        regions.create(WindowNumbers::kFound, 3, floats, regionTable(found).data());
        const float decided[4] = {1, cut ? 1.0f : 0.0f, 0, 1};
        decision.create(1, 1, floats, decided);
        std::vector<float> cells = keptCells;
        cells.resize(size_t(kGridW) * kGridH, -1.0f);
        kept.create(kGridW, kGridH, qx::TextureDesc{GL_R32F}, cells.data());
        const TrackExpectations tracks = expectTracks(slots, frame, false);
        NumbersInputs in;
        in.regions = regions.id;
        in.kept = kept.id;
        in.decision = decision.id;
        in.windows = windows.colour.id;
        in.tracks = &tracks;
        in.gridW = kGridW;
        in.gridH = kGridH;
        in.cellW = kCell;
        in.outH = kOutH;
        in.agree = 2;
        EXPECT_TRUE(numbers.draw(in, triangle, onlyIf));
        std::vector<float> out(size_t(WindowNumbers::kFound + kWindowSlots) * 4);
        glBindTexture(GL_TEXTURE_2D, numbers.numbersTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::vector<int> slotOf(found.size());
        for (size_t k = 0; k < found.size(); ++k)
            slotOf[k] = int(out[k * 4]);
        return slotOf;
    }

    // The tracker's numbers for the same found windows, its slots updated as it goes.
    static std::vector<int> track(const std::vector<WindowRegion>& found, WindowSlots& slots,
                                  bool cut, uint64_t frame) {
        std::vector<int32_t> keptList(found.size());
        for (size_t k = 0; k < found.size(); ++k)
            keptList[k] = int32_t(k);
        std::vector<int8_t> slotOfRegion;
        const TrackContext context = trackContext(0.5f, false, kCell, kCell);
        trackWindows(slots, found, keptList, cut ? 0.5 : 0.0, false, frame, context, slotOfRegion);
        return {slotOfRegion.begin(), slotOfRegion.end()};
    }

    std::vector<float> windowRows() {
        std::vector<float> rows(size_t(kWindowSlots) * kRows * 4);
        glBindTexture(GL_TEXTURE_2D, numbers.windowsTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rows.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return rows;
    }

    WindowNumbers numbers;
    qx::FullscreenTriangle triangle;
    qx::RenderTarget windows;
    qx::Texture regions, kept, decision;
};

TEST_F(WindowNumbersTest, AgreesWithTheTrackerOnRandomLayouts) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto layout = [&](int count) {
        std::vector<WindowRegion> found;
        for (int i = 0; i < count; ++i) {
            found.push_back(regionAt(40 + 560 * unit(random), 30 + 300 * unit(random),
                                     8 + 40 * unit(random), 8 + 30 * unit(random),
                                     (unit(random) - 0.5) * 1.5));
        }
        return sortedRegions(found);
    };
    int windows = 0, agreed = 0;
    for (int trial = 0; trial < 120; ++trial) {
        WindowSlots slots{};
        const std::vector<WindowRegion> first = layout(1 + int(unit(random) * 14));
        track(first, slots, false, 1);
        // The next layout: the same windows moved a little, some lost, some new, or a new
        // layout altogether, with or without a cut.
        std::vector<WindowRegion> next;
        const int kind = trial % 4;
        if (kind == 3) {
            next = layout(1 + int(unit(random) * 14));
        } else {
            for (const WindowRegion& r : first) {
                if (kind == 1 && unit(random) < 0.3) continue;
                next.push_back(regionAt(r.centroid[0] + 6 * (unit(random) - 0.5),
                                        r.centroid[1] + 6 * (unit(random) - 0.5), r.halfSize[0],
                                        r.halfSize[1], r.angle));
            }
            if (kind == 2) {
                for (const WindowRegion& r : layout(3))
                    next.push_back(r);
            }
            next = sortedRegions(next);
        }
        next.resize(std::min<size_t>(next.size(), WindowNumbers::kFound));
        const bool cut = trial % 7 == 0;
        const WindowSlots before = slots;
        const std::vector<int> gpu = number(next, before, cut, 3);
        const std::vector<int> cpu = track(next, slots, cut, 3);
        for (size_t k = 0; k < next.size(); ++k) {
            ++windows;
            agreed += gpu[k] == cpu[k];
        }
    }
    RecordProperty("agreement", std::to_string(100.0 * agreed / windows));
    EXPECT_EQ(agreed, windows) << agreed << " of " << windows << " windows numbered alike";
}

TEST_F(WindowNumbersTest, StartsInReadingOrderAndDrawsTheWindowsFound) {
    // Two rows of windows, the lower row's left window the largest.
    const std::vector<WindowRegion> found = sortedRegions({
        regionAt(100, 250, 60, 40, 0.2),
        regionAt(300, 80, 40, 30),
        regionAt(500, 90, 30, 20),
        regionAt(350, 260, 30, 30),
    });
    std::vector<float> cells(size_t(kGridW) * kGridH, -1.0f);
    cells[size_t(10) * kGridW + 10] = 0; // a cell of the largest window
    cells[size_t(30) * kGridW + 50] = 3;
    const std::vector<int> slot = number(found, WindowSlots{}, false, 1, 0, cells);
    // Reading order: the upper row (y down: small y) left to right, then the lower row; the
    // windows come largest first.
    EXPECT_EQ(slot, (std::vector<int>{2, 0, 3, 1}));

    const std::vector<float> rows = windowRows();
    const auto at = [&](int s, int r, int i) {
        return rows[(size_t(r) * kWindowSlots + s) * 4 + i];
    };
    // Slot 2 holds the largest window: its centre y up, its turn as the program takes it.
    EXPECT_FLOAT_EQ(at(2, 0, 0), 100.0f);
    EXPECT_FLOAT_EQ(at(2, 0, 1), float(kOutH - 250));
    EXPECT_NEAR(at(2, 0, 2), std::cos(-0.2), 1e-6);
    EXPECT_NEAR(at(2, 0, 3), std::sin(-0.2), 1e-6);
    EXPECT_FLOAT_EQ(at(2, 1, 0), 60.0f);
    EXPECT_FLOAT_EQ(at(2, 1, 2), 1.0f);
    EXPECT_FLOAT_EQ(at(5, 1, 2), 0.0f) << "a slot without a window is not drawn";

    std::vector<uint8_t> labels(size_t(kGridW) * kGridH);
    glBindTexture(GL_TEXTURE_2D, numbers.labelsTexture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, labels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(labels[size_t(10) * kGridW + 10], 3) << "window 3 (slot 2)";
    EXPECT_EQ(labels[size_t(30) * kGridW + 50], 2) << "window 2 (slot 1)";
    EXPECT_EQ(labels[0], 0);
}

TEST_F(WindowNumbersTest, KeepsTheDrawnPoseOfAWindowFoundWhereItIsDrawnAndDropsALostOne) {
    WindowSlots slots{};
    track(sortedRegions({regionAt(100, 100, 40, 30), regionAt(400, 200, 30, 20)}), slots, false, 1);
    // The drawn rows: slot 0 where it is found, in perspective; slot 1 elsewhere.
    std::vector<float> drawn(size_t(kWindowSlots) * kRows * 4, 0.0f);
    const auto set = [&](int s, int r, std::array<float, 4> v) {
        std::copy(v.begin(), v.end(), drawn.begin() + (size_t(r) * kWindowSlots + s) * 4);
    };
    set(0, 0, {101, float(kOutH - 100), 1, 0});
    set(0, 1, {44, 34, 1, 0});
    set(0, 3, {0.5f, 0, 0, 1});
    set(1, 0, {400, float(kOutH - 200), 1, 0});
    set(1, 1, {30, 20, 1, 0});
    glBindTexture(GL_TEXTURE_2D, windows.colour.id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWindowSlots, kRows, GL_RGBA, GL_FLOAT, drawn.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    // Only the first window is found, where it is drawn.
    const std::vector<int> slot = number({regionAt(100.5, 100, 40, 30)}, slots, false, 3);
    EXPECT_EQ(slot, std::vector<int>{0});
    const std::vector<float> rows = windowRows();
    const auto at = [&](int s, int r, int i) {
        return rows[(size_t(r) * kWindowSlots + s) * 4 + i];
    };
    EXPECT_FLOAT_EQ(at(0, 0, 0), 101.0f) << "the drawn pose is kept";
    EXPECT_FLOAT_EQ(at(0, 3, 3), 1.0f) << "with its perspective";
    EXPECT_FLOAT_EQ(at(1, 1, 2), 0.0f) << "a window not found is not drawn";
}

TEST_F(WindowNumbersTest, DrawsNothingWhenTheQueryCountedNothing) {
    const std::vector<int> first = number({regionAt(100, 100, 40, 30)}, WindowSlots{}, false, 1);
    ASSERT_EQ(first, std::vector<int>{0});
    const std::vector<float> rows = windowRows();
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_ANY_SAMPLES_PASSED, query);
    glEndQuery(GL_ANY_SAMPLES_PASSED);
    // Two windows now, the larger elsewhere: drawn, it would take slot 0.
    const std::vector<int> skipped =
        number(sortedRegions({regionAt(500, 300, 60, 40), regionAt(100, 100, 40, 30)}),
               WindowSlots{}, false, 1, query);
    glDeleteQueries(1, &query);
    EXPECT_EQ(skipped[0], 0) << "the numbers of the frame before";
    EXPECT_EQ(skipped[1], -1);
    EXPECT_EQ(windowRows(), rows);
}

} // namespace
} // namespace panefill

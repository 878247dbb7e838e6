// The motion pass on coverage drawn from known geometry: a window that moved, turned or grew
// between two analyses is drawn where this frame's analysis has it; a still window keeps the
// tracks' pose bit for bit; and a window whose motion cannot be measured keeps the extrapolated
// pose, whatever its coverage did.
#include "effect_gl_test.h"
#include "gl/fullscreen_triangle.h"
#include "gl/shader_source.h"
#include "gl/texture.h"
#include "gl/uniform_buffer.h"
#include "motion_pass.h"

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace panefill {
namespace {

// 64 × 36 cells of 10 pixels give a 640 × 360 output.
constexpr int kGridW = 64;
constexpr int kGridH = 36;
constexpr double kCell = 10; // output pixels a cell, across and up
constexpr double kPi = 3.14159265358979323846;

// A rectangle in output pixels, y up, turned counter-clockwise by angle.
struct Rect {
    // hw and hh are half extents.
    double cx, cy, hw, hh, angle = 0;
};

// The analysis of rectangles: each cell's covered share, from 8 × 8 samples, in red.
std::vector<uint8_t> coverageOf(const std::vector<Rect>& rects) {
    // Each cell is sampled on an 8 × 8 grid, and a sample is inside if it is inside any rectangle.
    // 32 of 64 samples inside give lround(127.5) = 128.
    return test::picture(kGridW, kGridH, [&](int col, int row) {
        int in = 0;
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i) {
                const double x = (col + (i + 0.5) / 8) * kCell, y = (row + (j + 0.5) / 8) * kCell;
                bool inside = false;
                for (const Rect& r : rects) {
                    const double c = std::cos(r.angle), s = std::sin(r.angle);
                    const double dx = x - r.cx, dy = y - r.cy;
                    inside = inside || (std::abs(c * dx + s * dy) < r.hw &&
                                        std::abs(-s * dx + c * dy) < r.hh);
                }
                in += inside;
            }
        }
        // Only red carries coverage; alpha is opaque.
        return test::Rgba8{uint8_t(std::lround(255.0 * in / 64)), 0, 0, 255};
    });
}

// Slot k holding rects[k] as the compositing program's block has it, the others empty.
SlotUniforms slotsOf(const std::vector<Rect>& rects) {
    // Slots past rects.size() keep their default values. The Measured case checks that their
    // e[s][2] stays 0, while filled slots get 1.
    SlotUniforms u;
    for (size_t k = 0; k < rects.size(); ++k) {
        const Rect& r = rects[k];
        u.c[k] = {float(r.cx), float(r.cy), float(std::cos(r.angle)), float(std::sin(r.angle))};
        u.e[k] = {float(r.hw), float(r.hh), 1, 0};
        u.xf[k] = {1, 0, 0, 0};
    }
    return u;
}

// drawn names the pose the pass must leave in slot 0. measured false marks the analysed slots as
// not known to planMotion.
struct MotionCase {
    const char* what;
    std::vector<Rect> analysed; // the coverage the track was made from
    std::vector<Rect> now;      // this frame's
    enum class Drawn { Analysed, Measured, Extrapolated } drawn;
    Rect expected{}; // for Measured: where the window is now
    bool measured = true;
};

// Lets gtest print a case by its name.
void PrintTo(const MotionCase& c, std::ostream* out) {
    *out << c.what;
}

class MotionPassTest : public test::EffectGlTest, public ::testing::WithParamInterface<MotionCase> {
protected:
    void SetUp() override {
        test::EffectGlTest::SetUp();
        // If the base set-up failed fatally, nothing is built.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pass.build(qx::fullscreenVertexSource()));
        triangle.create();
        windows.create(sizeof(SlotUniforms));
    }
    void TearDown() override {
        pass.release();
        triangle.release();
        windows.release();
        before.release();
        now.release();
    }

    // Uploads both analyses as textures and plans the motion before drawing. It then draws the
    // pass, stores its result into the uniform buffer and reads it back as a SlotUniforms.
    SlotUniforms run(const MotionCase& c, const SlotUniforms& analysed,
                     const SlotUniforms& extrapolated) {
        before.create(kGridW, kGridH, qx::TextureDesc{}, coverageOf(c.analysed).data());
        now.create(kGridW, kGridH, qx::TextureDesc{}, coverageOf(c.now).data());
        MotionGrid grid{kGridW, kGridH, kCell, kCell};
        std::array<double, kWindowSlots> since{}, speed{};
        // Every slot, the empty ones included, gets the same elapsed time and speed; only known
        // separates the analysed slots.
        since.fill(1);
        speed.fill(12); // every window was moving, 12 pixels a frame
        std::array<bool, kWindowSlots> known{};
        for (size_t k = 0; k < c.analysed.size(); ++k)
            known[k] = c.measured;
        MotionPlan plan;
        planMotion(analysed, extrapolated, since, speed, known, grid, plan);
        MotionInputs in;
        in.analysed = before.id;
        in.now = now.id;
        in.grid = grid;
        in.analysedSlots = &analysed;
        in.extrapolatedSlots = &extrapolated;
        in.plan = &plan;
        EXPECT_TRUE(pass.draw(in, triangle));
        pass.store(windows);
        SlotUniforms drawn;
        glBindBuffer(GL_UNIFORM_BUFFER, windows.id);
        // The buffer is read back as raw bytes of SlotUniforms, which is what lets the cases below
        // compare poses with memcmp.
        glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof drawn, &drawn);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        // Unbinds whatever framebuffer the pass left bound.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return drawn;
    }

    MotionPass pass;
    qx::FullscreenTriangle triangle;
    qx::UniformBuffer windows;
    qx::Texture before, now;
};

TEST_P(MotionPassTest, DrawsTheWindowWhereThisFrameHasIt) {
    const MotionCase& c = GetParam();
    // Every rectangle of the analysis is a tracked window; the rates' guess puts the first a
    // little to the right of where it was.
    const SlotUniforms analysed = slotsOf(c.analysed);
    // Shifting the guess by 3 pixels makes the extrapolated pose differ from the analysed one, so
    // the two memcmp outcomes can be told apart.
    std::vector<Rect> guess = c.analysed;
    guess.front().cx += 3;
    const SlotUniforms extrapolated = slotsOf(guess);
    const SlotUniforms drawn = run(c, analysed, extrapolated);
    switch (c.drawn) {
    case MotionCase::Drawn::Analysed:
        // memcmp covers every slot, so empty slots must also come through unchanged.
        EXPECT_EQ(std::memcmp(&drawn, &analysed, sizeof drawn), 0)
            << "a still window keeps the tracks' pose bit for bit";
        break;
    case MotionCase::Drawn::Extrapolated:
        EXPECT_EQ(std::memcmp(&drawn, &extrapolated, sizeof drawn), 0)
            << "a window the pass cannot follow keeps the extrapolated pose";
        break;
    case MotionCase::Drawn::Measured: {
        const Rect& e = c.expected;
        // Within a tenth of a 10-pixel cell: the coverage the test draws is itself sampled 8 × 8
        // a cell and stored in bytes.
        EXPECT_NEAR(drawn.c[0][0], e.cx, 1.0);
        EXPECT_NEAR(drawn.c[0][1], e.cy, 1.0);
        // The angle is recovered from the stored sine and cosine. The "turned" case's 0.06 radians
        // is about 3.44 degrees, checked to within 0.5.
        const double angle = std::atan2(double(drawn.c[0][3]), double(drawn.c[0][2]));
        EXPECT_NEAR(angle * 180 / kPi, e.angle * 180 / kPi, 0.5);
        EXPECT_NEAR(drawn.e[0][0], e.hw, 1.0);
        EXPECT_NEAR(drawn.e[0][1], e.hh, 1.0);
        EXPECT_EQ(drawn.e[0][2], 1.0f) << "still drawn";
        // Slots past the analysed windows must not gain a window from the measurement.
        for (size_t s = c.analysed.size(); s < size_t(kWindowSlots); ++s)
            EXPECT_EQ(drawn.e[s][2], 0.0f) << "slot " << s << " stays empty";
        break;
    }
    }
}

// It spans output x 120..280 and y 130..230, which is cells 12..28 across and 13..23 up.
const Rect kWindow{200, 180, 80, 50};

// scale multiplies both half extents, so "grown" by 1.05 gives 84 × 52.5.
Rect moved(Rect r, double dx, double dy, double turn = 0, double scale = 1) {
    r.cx += dx, r.cy += dy, r.angle += turn, r.hw *= scale, r.hh *= scale;
    return r;
}

using Drawn = MotionCase::Drawn;

// 3.7 pixels is under half a cell. A move of -28 runs against the guess of +3. 300 pixels is 30
// cells away. The 8 × 8-pixel window covers less than one cell. measured false clears known for
// the slot.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotionPassTest,
    ::testing::Values(MotionCase{"still", {kWindow}, {kWindow}, Drawn::Analysed},
                      MotionCase{"moved_by_a_fraction_of_a_cell",
                                 {kWindow},
                                 {moved(kWindow, 3.7, -1.3)},
                                 Drawn::Measured,
                                 moved(kWindow, 3.7, -1.3)},
                      MotionCase{"moved_at_speed_against_the_guess",
                                 {kWindow},
                                 {moved(kWindow, -28, 6)},
                                 Drawn::Measured,
                                 moved(kWindow, -28, 6)},
                      MotionCase{"turned",
                                 {kWindow},
                                 {moved(kWindow, 0, 0, 0.06)},
                                 Drawn::Measured,
                                 moved(kWindow, 0, 0, 0.06)},
                      MotionCase{"grown",
                                 {kWindow},
                                 {moved(kWindow, 0, 0, 0, 1.05)},
                                 Drawn::Measured,
                                 moved(kWindow, 0, 0, 0, 1.05)},
                      MotionCase{"a_square_turned",
                                 {Rect{300, 180, 60, 60, 0.2}},
                                 {Rect{302, 179, 60, 60, 0.25}},
                                 Drawn::Measured,
                                 Rect{302, 179, 60, 60, 0.25}},
                      MotionCase{"a_neighbour_close_by_keeps_its_own_coverage",
                                 {kWindow, Rect{330, 180, 40, 50}},
                                 {moved(kWindow, 4, 0), Rect{330, 180, 40, 50}},
                                 Drawn::Measured,
                                 moved(kWindow, 4, 0)},
                      MotionCase{"merged_with_a_window_the_tracks_do_not_hold",
                                 {kWindow},
                                 {kWindow, Rect{200, 260, 80, 40}},
                                 Drawn::Extrapolated},
                      MotionCase{"gone_beyond_the_search",
                                 {kWindow},
                                 {moved(kWindow, 300, 0)},
                                 Drawn::Extrapolated},
                      MotionCase{"too_little_coverage",
                                 {Rect{200, 180, 4, 4}},
                                 {Rect{203, 180, 4, 4}},
                                 Drawn::Extrapolated},
                      MotionCase{"analysis_no_longer_held",
                                 {kWindow},
                                 {moved(kWindow, 5, 0)},
                                 Drawn::Extrapolated,
                                 Rect{},
                                 false}),
    [](const ::testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.what); });

// TEST_F on the parameterised fixture is possible because run takes its case as an argument and
// never calls GetParam.
TEST_F(MotionPassTest, AWindowWithoutAUsablePoseKeepsTheExtrapolatedOne) {
    MotionCase c{"not a number", {kWindow}, {moved(kWindow, 4, 0)}, Drawn::Extrapolated};
    SlotUniforms analysed = slotsOf({kWindow});
    // A NaN half width in the analysed pose leaves the pass nothing to start from.
    analysed.e[0][0] = NAN;
    const SlotUniforms extrapolated = slotsOf({moved(kWindow, 2, 0)});
    const SlotUniforms drawn = run(c, analysed, extrapolated);
    EXPECT_EQ(std::memcmp(&drawn, &extrapolated, sizeof drawn), 0);
}

} // namespace
} // namespace panefill

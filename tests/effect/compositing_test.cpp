#include "compositing_geometry.h"
#include "compositing_pass.h"
#include "effect_gl_test.h"
#include "gl/shader_source.h"
#include "gl/texture.h"
#include "gl/uniform_buffer.h"
#include "input_texture.h"
#include "option_codes.h"
#include "output_target.h"
#include "panefill_effect_shaders.h"

#include <cmath>
#include <string>

namespace panefill {
namespace {

using test::picture;
using test::Rgba8;
using test::showsVideo;
using test::videoCoordinate;

// Video coordinates come back through an 8-bit gradient under a linear filter: one texel of 256
// is 0.004; 0.006 allows a filter rounding step on top.
constexpr float kUVTol = 0.006f;
// Colours built from 8-bit inputs and simple blends in float.
constexpr float kColourTol = 2.0f / 255.0f;

const Rgba8 kOpaqueFrame{51, 102, 153, 255};
const Rgba8 kHole{0, 0, 0, 0};

struct Box {
    double cx, cyUp, hw, hh;
};

// The compositing program on its own: a 320 × 180 output, a 32 × 18 label grid (cells of 10
// pixels), the test video as the layers below, and a hand-made frame clip and label picture.
class CompositingTest : public test::EffectGlTest {
protected:
    static constexpr int kW = 320;
    static constexpr int kH = 180;
    static constexpr int kGridW = 32;
    static constexpr int kGridH = 18;

    void SetUp() override {
        test::EffectGlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mix.build(qx::fullscreenVertexSource(),
                              qx::fragmentSource(shaders::panefill_mix, true), "panefill-mix"))
            << mix.log();
        triangle.create();
        std::string error;
        const std::vector<uint8_t> video = test::videoPicture();
        ASSERT_TRUE(below.create(video.data(), test::kVideoSize, test::kVideoSize, &error))
            << error;
        ASSERT_TRUE(frameClip.create(nullptr, kW, kH, &error)) << error;
        ASSERT_TRUE(out.create(kW, kH, qxhost::OutputFormat::Rgba32F, &error)) << error;
        const std::vector<uint8_t> zeros(kGridW * kGridH, 0);
        labels.create(kGridW, kGridH, qx::TextureDesc{GL_R8}, zeros.data());
        windows.create(sizeof(SlotUniforms));
        params.slots.follow3D = false;
        params.slots.fit = kFitStretch;
        setFrameClip([](int, int) { return kOpaqueFrame; });
    }

    void TearDown() override {
        mix.release();
        triangle.release();
        below.release();
        frameClip.release();
        out.release();
        labels.release();
        windows.release();
    }

    void setFrameClip(const std::function<Rgba8(int, int)>& colour) {
        frameClip.update(picture(kW, kH, colour).data());
    }

    // label(col, row) with rows counted upwards.
    void setLabels(const std::function<int(int, int)>& label) {
        std::vector<uint8_t> bytes(kGridW * kGridH);
        for (int r = 0; r < kGridH; ++r) {
            for (int c = 0; c < kGridW; ++c)
                bytes[r * kGridW + c] = uint8_t(label(c, r));
        }
        labels.upload(bytes.data());
    }

    // Puts window slot s over the box; with scene set, the frame clip has a hole exactly over the
    // box and the cells whose centre lies in the box carry its number.
    void placeWindow(int s, const Box& b, bool scene = true) {
        WindowTrack& t = slots[s];
        t = WindowTrack{};
        t.active = true;
        t.centre[0] = b.cx;
        t.centre[1] = kH - b.cyUp;
        t.halfSize[0] = b.hw;
        t.halfSize[1] = b.hh;
        t.lastFrame = counter;
        if (!scene) return;
        const auto inside = [b](double x, double y) {
            return std::abs(x - b.cx) < b.hw && std::abs(y - b.cyUp) < b.hh;
        };
        setFrameClip(
            [inside](int x, int y) { return inside(x + 0.5, y + 0.5) ? kHole : kOpaqueFrame; });
        setLabels([inside, s](int c, int r) { return inside(c * 10 + 5, r * 10 + 5) ? s + 1 : 0; });
    }

    // Whole clip a hole, every cell labelled with window s + 1.
    void everythingIsWindow(int s) {
        setFrameClip([](int, int) { return kHole; });
        setLabels([s](int, int) { return s + 1; });
    }

    MixUniforms uniforms() const {
        MixUniforms u;
        packMixUniforms(slots, counter, params, kW, kH, kGridW, aspect, u);
        return u;
    }

    void render() { render(uniforms()); }
    void render(const MixUniforms& u) {
        glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);
        glViewport(0, 0, kW, kH);
        windows.upload(&u.slots);
        drawCompositing(mix, triangle,
                        MixTextures{below.handle, frameClip.handle, labels.id, windows.id}, u);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        pixels = out.readRgba32F();
    }

    const float* px(int x, int y) const { return &pixels[(size_t(y) * kW + x) * 4]; }

    void expectVideoAt(int x, int y, float u, float v, const std::string& what) const {
        const float* p = px(x, y);
        ASSERT_TRUE(showsVideo(p)) << what << ": pixel (" << x << ", " << y << ") is (" << p[0]
                                   << ", " << p[1] << ", " << p[2] << ", " << p[3] << ")";
        EXPECT_NEAR(videoCoordinate(p[0]), u, kUVTol) << what;
        EXPECT_NEAR(videoCoordinate(p[1]), v, kUVTol) << what;
    }

    void expectColourAt(int x, int y, const std::array<float, 4>& c,
                        const std::string& what) const {
        const float* p = px(x, y);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(p[k], c[k], kColourTol)
                << what << ": channel " << k << " of pixel (" << x << ", " << y << ")";
        }
    }

    std::array<float, 4> videoAt(float u, float v) const {
        const auto channel = [](float t) {
            return std::clamp(t * test::kVideoSize - 0.5f, 0.0f, 255.0f) / 255.0f;
        };
        return {channel(u), channel(v), 128.0f / 255.0f, 1.0f};
    }

    qx::Program mix;
    qx::FullscreenTriangle triangle;
    qxhost::InputTexture below;
    qxhost::InputTexture frameClip;
    qxhost::OutputTarget out;
    qx::Texture labels;
    qx::UniformBuffer windows;
    WindowSlots slots;
    CompositingParams params;
    uint64_t counter = 1;
    double aspect = 1;
    std::vector<float> pixels;
};

// Pixel centres: pixel (x, y) sits at (x + 0.5, y + 0.5), so a window centred on (160.5, 90.5)
// puts pixel (180, 110) exactly 20 pixels right of and 20 above its centre.
constexpr Box kWide{160.5, 90.5, 80, 40}; // aspect 2
constexpr Box kTall{160.5, 90.5, 30, 60}; // aspect 0.5

struct FitCase {
    const char* what;
    Box box;
    int fit;
    float u, v; // video coordinate at 20 pixels right of and above the centre, video aspect 1
};

class CompositingFit : public CompositingTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(CompositingFit, VideoCoordinateAtAKnownOffset) {
    const FitCase c = GetParam();
    placeWindow(0, c.box);
    params.slots.fit = c.fit;
    render();
    expectVideoAt(180, 110, c.u, c.v, c.what);
    expectVideoAt(160, 90, 0.5f, 0.5f, std::string(c.what) + " centre");
}

// Local coordinates at (+20, +20): wide (0.125, 0.25), tall (1/3, 1/6). Cover scales the
// shorter side of the video up (k = (1, va/wa) or (wa/va, 1)), contain the longer one down.
INSTANTIATE_TEST_SUITE_P(
    CompositingWindows, CompositingFit,
    ::testing::Values(FitCase{"wide cover", kWide, kFitCover, 0.625f, 0.625f},
                      FitCase{"wide contain", kWide, kFitContain, 0.75f, 0.75f},
                      FitCase{"wide stretch", kWide, kFitStretch, 0.625f, 0.75f},
                      FitCase{"tall cover", kTall, kFitCover, 2.0f / 3, 2.0f / 3},
                      FitCase{"tall contain", kTall, kFitContain, 5.0f / 6, 5.0f / 6},
                      FitCase{"tall stretch", kTall, kFitStretch, 5.0f / 6, 2.0f / 3}));

TEST_F(CompositingTest, ContainLeavesAnEmptyMarginAndCoverFillsIt) {
    placeWindow(0, kWide);
    params.slots.fit = kFitContain;
    render();
    // 60 pixels right of the centre contain reaches video x 1.25: beyond the video, no fill, so
    // the transparent hole stays transparent.
    expectColourAt(220, 90, {0, 0, 0, 0}, "contain margin");
    params.slots.fit = kFitCover;
    render();
    expectVideoAt(220, 90, 0.875f, 0.5f, "cover");
}

TEST_F(CompositingTest, OvershootBelowTheLimitIsClampedToTheVideoEdge) {
    placeWindow(0, kWide);
    params.slots.fit = kFitCover;
    struct Case {
        float scale;
        bool filled;
    };
    // 78 pixels right of the centre: local 0.4875, so the video x is 0.5 + 0.4875 / scale.
    for (const Case c : {Case{0.9f, true}, Case{0.7f, false}}) {
        params.slots.frames[0].scale = c.scale;
        render();
        const std::string what = "scale " + std::to_string(c.scale);
        if (c.filled) {
            expectVideoAt(238, 90, 1.0f, 0.5f, what + ": over 0.04 is clamped");
        } else {
            expectColourAt(238, 90, {0, 0, 0, 0}, what + ": over 0.196 stays empty");
        }
    }
    // Contain's limit is 0.004: 79 pixels right (local 0.49375) reach 0.99375 at scale 1 and
    // 1.00902 at scale 0.97.
    params.slots.fit = kFitContain;
    params.slots.frames[0].scale = 1;
    aspect = 2; // the wide window's own aspect: contain then shows it edge to edge
    render();
    expectVideoAt(239, 90, 0.99375f, 0.5f, "contain inside");
    params.slots.frames[0].scale = 0.97f;
    render();
    expectColourAt(239, 90, {0, 0, 0, 0}, "contain over 0.009");
    params.slots.fit = kFitCover;
    render();
    expectVideoAt(239, 90, 1.0f, 0.5f, "cover over 0.009 is clamped");
}

TEST_F(CompositingTest, AcrossFrameShowsTheVideoAtTheOutputPosition) {
    placeWindow(0, kWide);
    params.mapping = kMappingAcrossFrame;
    params.slots.frames[0].scale = 3; // no effect across the frame
    params.slots.frames[0].x = 0.5f;
    render();
    expectVideoAt(180, 110, 180.5f / kW, 110.5f / kH, "across frame");
    expectVideoAt(100, 60, 100.5f / kW, 60.5f / kH, "across frame");
}

TEST_F(CompositingTest, SplitSourceCellsInReadingOrderAndWrapping) {
    placeWindow(0, kWide);
    params.mapping = kMappingSplitSource;
    struct Case {
        float source;
        float u, v; // centre of the cell the window shows
    };
    // 4 × 3 cells: cell 0 is the top-left twelfth, cell 11 the bottom-right; source k >= 1
    // shows cell k - 1, 13 wraps to cell 0, and 0 shows the window's own cell (slot 0: cell 0).
    for (const Case c :
         {Case{1, 0.125f, 5.0f / 6}, Case{12, 0.875f, 1.0f / 6}, Case{13, 0.125f, 5.0f / 6},
          Case{0, 0.125f, 5.0f / 6}, Case{7, 0.625f, 0.5f}}) {
        params.slots.frames[0].source = c.source;
        render();
        expectVideoAt(160, 90, c.u, c.v, "source " + std::to_string(c.source));
    }
}

TEST_F(CompositingTest, SplitSourceNeverSamplesTheNeighbourCell) {
    placeWindow(0, kWide);
    params.mapping = kMappingSplitSource;
    params.slots.frames[0].source = 6; // cell 5: second row, second column, u 0.25..0.5
    render();
    // The window's left edge (local x -0.5 + half a pixel) must stay inside the cell.
    const float* p = px(81, 90);
    ASSERT_TRUE(showsVideo(p));
    EXPECT_GE(videoCoordinate(p[0]), 0.25f - kUVTol);
    EXPECT_LE(videoCoordinate(p[0]), 0.5f + kUVTol);
    EXPECT_GE(videoCoordinate(p[1]), 1.0f / 3 - kUVTol);
    EXPECT_LE(videoCoordinate(p[1]), 2.0f / 3 + kUVTol);
}

TEST_F(CompositingTest, UnlabelledCellTakesTheNeighbourWindowWithinTheMargin) {
    // Labels only on the cells fully inside x 100..200; the hole reaches x 230.
    const Box box{150.5, 90.5, 50, 30};
    placeWindow(0, box, false);
    setFrameClip([](int x, int y) {
        return x >= 90 && x < 230 && y >= 50 && y < 130 ? kHole : kOpaqueFrame;
    });
    setLabels([](int c, int r) { return c >= 10 && c < 20 && r >= 6 && r < 12 ? 1 : 0; });
    render();
    // 52 pixels right of the centre: inside the box grown by 0.35 × 10 + 1 = 4.5 pixels.
    EXPECT_TRUE(showsVideo(px(202, 90))) << "within the margin";
    // 56 pixels right: beyond it, and the hole stays empty.
    expectColourAt(206, 90, {0, 0, 0, 0}, "beyond the margin");
}

// The claim's margin, the soft edge's reach and the outline's band lie where the geometry shared
// with the planning on the CPU puts them: pixels half a pixel or more either side of each border,
// beyond the right edge of a window whose labels cover it, wide enough that its picture reaches
// them.
TEST_F(CompositingTest, ClaimAndOutlineBordersFollowTheSharedGeometry) {
    const Box box{150.5, 90.5, 100, 30};
    const double edge = box.cx + box.hw;
    const double cell = double(kW) / kGridW;
    placeWindow(0, box, false);
    setLabels([](int c, int r) { return c >= 6 && c < 25 && r >= 6 && r < 12 ? 1 : 0; });
    // A pixel d pixels beyond the edge (an integer d puts its centre there exactly), on each
    // side of a border.
    const auto either = [](double border) {
        const int inside = int(std::ceil(border)) - 1;
        EXPECT_TRUE(border - inside >= 0.25 && inside + 1 - border >= 0.25) << border;
        return std::pair{inside, inside + 1};
    };
    const auto x = [&](int d) { return int(edge - 0.5) + d; };

    // A clear hole: clear pixels take the window within the claim's margin only.
    setFrameClip([](int px, int py) {
        return px >= 40 && px < 290 && py >= 50 && py < 130 ? kHole : kOpaqueFrame;
    });
    render();
    const auto [inMargin, beyondMargin] = either(claimMargin(cell));
    EXPECT_TRUE(showsVideo(px(x(inMargin), 90))) << "clear, within the margin";
    expectColourAt(x(beyondMargin), 90, {0, 0, 0, 0}, "clear, beyond the margin");

    // Clear inside the box, half see-through beyond it: soft pixels take the window within the
    // soft edge's reach beyond the margin.
    const Rgba8 soft{26, 51, 77, 128};
    setFrameClip([&](int px, int py) {
        if (py < 50 || py >= 130 || px < 40 || px >= 290) return kOpaqueFrame;
        return px < int(edge) ? kHole : soft;
    });
    render();
    const auto [inReach, beyondReach] = either(claimMargin(cell) + kSoftEdgeReach);
    EXPECT_GT(px(x(inReach), 90)[3], 0.99f) << "soft, within the reach: filled under the clip";
    expectColourAt(x(beyondReach), 90, {26 / 255.0f, 51 / 255.0f, 77 / 255.0f, 128 / 255.0f},
                   "soft, beyond the reach: the clip alone");

    // The outline, from kOutlineInside inside the edge to kOutlineOutside beyond it.
    params.showNumbers = true;
    render();
    const std::array<float, 4> outline{1, 0.82f, 0, 1};
    const auto [outerIn, outerOut] = either(kOutlineOutside);
    const auto [innerOut, innerIn] = either(-kOutlineInside);
    expectColourAt(x(outerIn), 90, outline, "outline's outer border, inside");
    expectColourAt(x(innerIn), 90, outline, "outline's inner border, inside");
    const auto isOutline = [&](const float* p) {
        for (int k = 0; k < 4; ++k) {
            if (std::abs(p[k] - outline[size_t(k)]) > 0.01f) return false;
        }
        return true;
    };
    EXPECT_FALSE(isOutline(px(x(outerOut), 90))) << "beyond the outline";
    EXPECT_TRUE(showsVideo(px(x(innerOut), 90))) << "inside the outline";
}

TEST_F(CompositingTest, NeighbourSearchPrefersTheSmallerBox) {
    const Box big{150.5, 90.5, 60, 40};
    const Box small{205.5, 90.5, 15, 15};
    for (const bool smallFirst : {false, true}) {
        const int bigSlot = smallFirst ? 1 : 0;
        const int smallSlot = smallFirst ? 0 : 1;
        slots = WindowSlots{};
        placeWindow(bigSlot, big, false);
        placeWindow(smallSlot, small, false);
        setFrameClip([](int, int) { return kHole; });
        // Cell 19 (x 190..200) of row 9 is unlabelled; its left neighbour names the big window,
        // its right neighbour the small one; both boxes hold pixel (195, 95).
        setLabels([=](int c, int r) {
            if (r != 9) return 0;
            return c == 18 ? bigSlot + 1 : c == 20 ? smallSlot + 1 : 0;
        });
        render();
        // Stretch in the small window: local (-10, 5) / 15 / 2 gives video (1/6, 2/3); the big
        // window would give (0.875, 0.5625).
        expectVideoAt(195, 95, 1.0f / 6, 2.0f / 3,
                      smallFirst ? "small window in slot 1" : "small window in slot 2");
    }
}

TEST_F(CompositingTest, OutsideDecidesUnclaimedHolesAndClearPixels) {
    struct Case {
        const char* what;
        int windowFrom;
        Rgba8 clip;
        int outside;
        std::array<float, 4> (*expect)(const std::array<float, 4>& below);
    };
    using C = std::array<float, 4>;
    const auto clear = [](const C&) { return C{0, 0, 0, 0}; };
    const auto black = [](const C&) { return C{0, 0, 0, 1}; };
    const auto video = [](const C& b) { return b; };
    // Premultiplied (0.1, 0.2, 0.3, 0.5): an alpha-mode window of weight 0.5, which takes its
    // fill under the frame clip as "over": frame + below × (1 - 0.5).
    const auto half = [](const C& b) {
        return C{0.1f + 0.5f * b[0], 0.2f + 0.5f * b[1], 0.3f + 0.5f * b[2], 0.5f + 0.5f};
    };
    const auto halfBlack = [](const C&) { return C{0.1f, 0.2f, 0.3f, 1.0f}; };
    const Case cases[] = {
        {"alpha hole, transparent", kWindowFromAlpha, kHole, kOutsideTransparent, clear},
        {"alpha hole, video below", kWindowFromAlpha, kHole, kOutsideVideoBelow, video},
        {"alpha hole, black", kWindowFromAlpha, kHole, kOutsideBlack, black},
        {"alpha half, transparent",
         kWindowFromAlpha,
         {26, 51, 77, 128},
         kOutsideTransparent,
         [](const C&) {
             return C{0.1f, 0.2f, 0.3f, 0.5f};
         }},
        {"alpha half, video below", kWindowFromAlpha, {26, 51, 77, 128}, kOutsideVideoBelow, half},
        {"alpha half, black", kWindowFromAlpha, {26, 51, 77, 128}, kOutsideBlack, halfBlack},
        {"clear non-key pixel, transparent", kWindowFromBlack, kHole, kOutsideTransparent, clear},
        {"clear non-key pixel, video below", kWindowFromBlack, kHole, kOutsideVideoBelow, video},
        {"clear non-key pixel, black", kWindowFromBlack, kHole, kOutsideBlack, black},
        {"unclaimed black key, transparent",
         kWindowFromBlack,
         {0, 0, 0, 255},
         kOutsideTransparent,
         clear},
        {"unclaimed black key, video below",
         kWindowFromBlack,
         {0, 0, 0, 255},
         kOutsideVideoBelow,
         video},
        {"unclaimed black key, black", kWindowFromBlack, {0, 0, 0, 255}, kOutsideBlack, black},
    };
    for (const Case& c : cases) {
        const Rgba8 clip = c.clip;
        setFrameClip([clip](int, int) { return clip; });
        params.windowFrom = c.windowFrom;
        params.outside = c.outside;
        render();
        const float u = 100.5f / kW, v = 60.5f / kH;
        expectColourAt(100, 60, c.expect(videoAt(u, v)), c.what);
    }
}

TEST_F(CompositingTest, OutsideDoesNotTouchAClaimedWindow) {
    placeWindow(0, kWide);
    for (int outside : {kOutsideTransparent, kOutsideVideoBelow, kOutsideBlack}) {
        params.outside = outside;
        render();
        expectVideoAt(180, 110, 0.625f, 0.75f, "outside " + std::to_string(outside));
        expectColourAt(10, 10, {0.2f, 0.4f, 0.6f, 1}, "opaque frame");
    }
}

TEST_F(CompositingTest, KeyedModesReplaceTheKeyColourByTheVideo) {
    struct Case {
        const char* what;
        int windowFrom;
        Rgba8 key;
    };
    for (const Case c : {Case{"black", kWindowFromBlack, {0, 0, 0, 255}},
                         Case{"white", kWindowFromWhite, {255, 255, 255, 255}},
                         Case{"green", kWindowFromGreen, {0, 255, 0, 255}}}) {
        placeWindow(0, kWide);
        const Rgba8 key = c.key;
        setFrameClip([key](int x, int y) {
            const bool in = std::abs(x + 0.5 - 160.5) < 80 && std::abs(y + 0.5 - 90.5) < 40;
            return in ? key : Rgba8{255, 102, 102, 255};
        });
        params.windowFrom = c.windowFrom;
        render();
        expectVideoAt(180, 110, 0.625f, 0.75f, c.what);
        expectColourAt(10, 10, {1, 0.4f, 0.4f, 1}, std::string(c.what) + ": red frame");
    }
}

TEST_F(CompositingTest, RotatedWindowTurnsTheVideo) {
    const double a = 3.14159265358979323846 / 6; // 30°, turning x towards the downward y
    everythingIsWindow(0);
    placeWindow(0, kWide, false);
    slots[0].angle = a;
    // Pixel (195, 70) lies 35 right of and 20 below the centre: along the window's own axes that
    // is 40.311 along x and 0.1795 across (y up), so stretch shows video (0.7519, 0.5022).
    render();
    expectVideoAt(195, 70, 0.5f + 40.311f / 160, 0.5f + 0.1795f / 80, "rotated");
    // (235, 130): 75 right and 40 above, outside the turned box but inside the upright box
    // around it.
    expectColourAt(235, 130, {0, 0, 0, 0}, "outside the turned box");
    params.slots.followRotation = false;
    params.slots.fit = kFitCover;
    render();
    EXPECT_TRUE(showsVideo(px(235, 130))) << "upright box around the turned window";
}

// A homography from the unit square to four points, found by solving the eight linear equations
// directly (Gaussian elimination), then inverted by cofactors: an independent check of the
// closed form the effect uses.
struct Homography {
    double h[3][3];
};

Homography squareTo(const double (&x)[4], const double (&y)[4]) {
    // (u, v) of the square corners that go to points 0..3.
    const double su[4] = {0, 1, 1, 0}, sv[4] = {1, 1, 0, 0};
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        double* r0 = m[2 * i];
        double* r1 = m[2 * i + 1];
        const double row0[9] = {su[i], sv[i], 1, 0, 0, 0, -su[i] * x[i], -sv[i] * x[i], x[i]};
        const double row1[9] = {0, 0, 0, su[i], sv[i], 1, -su[i] * y[i], -sv[i] * y[i], y[i]};
        std::copy(row0, row0 + 9, r0);
        std::copy(row1, row1 + 9, r1);
    }
    for (int c = 0; c < 8; ++c) {
        int p = c;
        for (int r = c + 1; r < 8; ++r) {
            if (std::abs(m[r][c]) > std::abs(m[p][c])) p = r;
        }
        std::swap(m[c], m[p]);
        for (int r = 0; r < 8; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 9; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    Homography H;
    for (int i = 0; i < 8; ++i)
        H.h[i / 3][i % 3] = m[i][8] / m[i][i];
    H.h[2][2] = 1;
    return H;
}

void invertedApply(const Homography& H, double x, double y, double& u, double& v) {
    const auto& a = H.h;
    double inv[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
        }
    }
    const double w = inv[2][0] * x + inv[2][1] * y + inv[2][2];
    u = (inv[0][0] * x + inv[0][1] * y + inv[0][2]) / w;
    v = (inv[1][0] * x + inv[1][1] * y + inv[1][2]) / w;
}

TEST_F(CompositingTest, PerspectiveWindowShowsTheVideoAtItsSquareCoordinate) {
    everythingIsWindow(0);
    placeWindow(0, kWide, false);
    WindowTrack& t = slots[0];
    // A trapezoid narrower at the top: window units, downward frame, corners TL TR BR BL.
    const double corners[4][2] = {{-0.5, -1}, {0.5, -1}, {1, 1}, {-1, 1}};
    t.quadTracked = true;
    t.perspective = 1;
    for (int j = 0; j < 4; ++j) {
        t.corners[j][0] = corners[j][0];
        t.corners[j][1] = corners[j][1];
    }
    params.slots.follow3D = true;
    render();

    double x[4], y[4];
    for (int j = 0; j < 4; ++j) {
        x[j] = corners[j][0] * 80;
        y[j] = -corners[j][1] * 40;
    }
    const Homography H = squareTo(x, y);
    struct Px {
        int x, y;
    };
    for (const Px p : {Px{160, 90}, Px{150, 115}, Px{200, 60}, Px{125, 70}}) {
        double u, v;
        invertedApply(H, p.x + 0.5 - 160.5, p.y + 0.5 - 90.5, u, v);
        ASSERT_TRUE(u > 0 && u < 1 && v > 0 && v < 1) << "test pixel inside the trapezoid";
        expectVideoAt(p.x, p.y, float(u), float(v),
                      "perspective at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
    }
    // Above the narrow top edge's corner region: in the box, outside the trapezoid, the video
    // coordinate leaves 0..1 by far more than the overshoot limit.
    expectColourAt(234, 128, {0, 0, 0, 0}, "outside the trapezoid");
}

TEST_F(CompositingTest, OutlineAndTwoDigitNumber) {
    everythingIsWindow(11);
    placeWindow(11, kWide, false);
    params.showNumbers = true;
    render();
    const std::array<float, 4> outline{1, 0.82f, 0, 1};
    expectColourAt(239, 90, outline, "one pixel inside the right edge");
    expectColourAt(240, 90, outline, "on the right edge");
    EXPECT_TRUE(showsVideo(px(236, 90))) << "four pixels inside the edge";
    expectColourAt(200, 129, outline, "inside the top edge");

    // Glyph pixels are 0.12 × 40 = 4.8 output pixels; "12" is 7 glyph pixels wide, the "2"
    // four glyph pixels right of the "1".
    expectColourAt(150, 99, outline, "top of the 1 (column 1, row 0)");
    expectColourAt(174, 95, outline, "right end of the 2's second row (column 2, row 1)");
    const auto darkened = [&](int x, int y) {
        const std::array<float, 4> v = videoAt((x + 0.5f - 80.5f) / 160, (y + 0.5f - 50.5f) / 80);
        return std::array<float, 4>{0.25f * v[0], 0.25f * v[1], 0.25f * v[2], 1};
    };
    expectColourAt(165, 95, darkened(165, 95), "gap in the 2 (column 0, row 1): backing box");
    expectColourAt(145, 99, darkened(145, 99), "left of the 1 (column 0, row 0): backing box");
    EXPECT_TRUE(showsVideo(px(160, 70))) << "below the backing box";

    params.showNumbers = false;
    render();
    EXPECT_TRUE(showsVideo(px(239, 90)));
    EXPECT_TRUE(showsVideo(px(150, 99)));
}

TEST_F(CompositingTest, OpacityFadesAgainstTheLayersBelow) {
    placeWindow(0, kWide);
    struct Case {
        float opacity;
        float frameShare; // clamped to 0..1
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{0.5f, 0.5f}, Case{7, 1}, Case{-3, 0}}) {
        params.opacity = c.opacity;
        render();
        const std::array<float, 4> b = videoAt(10.5f / kW, 10.5f / kH);
        const std::array<float, 4> f{0.2f, 0.4f, 0.6f, 1};
        std::array<float, 4> expect;
        for (int k = 0; k < 4; ++k)
            expect[k] = b[k] + (f[k] - b[k]) * c.frameShare;
        expectColourAt(10, 10, expect, "opacity " + std::to_string(c.opacity));
    }
}

TEST_F(CompositingTest, NoWindowsStillFollowsOutsideAndOpacity) {
    setFrameClip([](int x, int) { return x < 100 ? kHole : kOpaqueFrame; });
    params.outside = kOutsideVideoBelow;
    params.opacity = 1;
    const MixUniforms u = uniforms();
    for (int s = 0; s < kWindowSlots; ++s)
        EXPECT_EQ(u.slots.e[s][2], 0);
    render(u);
    expectColourAt(50, 50, videoAt(50.5f / kW, 50.5f / kH), "hole with the layers below");
    expectColourAt(200, 50, {0.2f, 0.4f, 0.6f, 1}, "frame");
}

TEST_F(CompositingTest, UsedPartsOfTheHostTexturesAreRespected) {
    // The frame clip is the lower-left 320 × 180 of a 512 × 256 texture whose rest is
    // transparent; with its used part given, the opaque frame covers the whole output.
    qxhost::InputTexture big;
    std::string error;
    const std::vector<uint8_t> clip = picture(kW, kH, [](int, int) { return kOpaqueFrame; });
    ASSERT_TRUE(big.create(clip.data(), kW, kH, &error, 512, 256)) << error;
    MixUniforms u = uniforms();
    u.srcUV = {float(kW) / 512, float(kH) / 256};
    glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);
    glViewport(0, 0, kW, kH);
    windows.upload(&u.slots);
    drawCompositing(mix, triangle, MixTextures{below.handle, big.handle, labels.id, windows.id}, u);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    pixels = out.readRgba32F();
    big.release();
    expectColourAt(kW - 1, kH - 1, {0.2f, 0.4f, 0.6f, 1}, "top-right corner");
}

TEST(CompositingVideoAspect, MissingSizesFallBackToTheOutputAspect) {
    struct Case {
        const char* what;
        ffgl::FFGLTextureStruct texture;
        double aspect;
    };
    const Case cases[] = {{"1920 x 1080", {1920, 1080, 2048, 2048, 1}, 1920.0 / 1080},
                          {"height 0", {1920, 0, 2048, 2048, 1}, 320.0 / 180},
                          {"width 0", {0, 1080, 2048, 2048, 1}, 320.0 / 180}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(videoAspect(&c.texture, 320, 180), c.aspect) << c.what;
        MixUniforms u;
        packMixUniforms(WindowSlots{}, 1, CompositingParams{}, 320, 180, 256,
                        videoAspect(&c.texture, 320, 180), u);
        EXPECT_FLOAT_EQ(u.out[2], float(c.aspect)) << c.what;
        EXPECT_FLOAT_EQ(u.out[3], 1.25f) << "cell width in pixels";
    }
    EXPECT_DOUBLE_EQ(videoAspect(nullptr, 320, 180), 320.0 / 180);
}

TEST(CompositingParamsPacking, OptionsAndRoundedGrid) {
    CompositingParams p;
    p.slots.fit = kFitContain;
    p.mapping = kMappingSplitSource;
    p.outside = kOutsideVideoBelow;
    p.opacity = 0.25f;
    p.splitColumns = 2.5f; // half away from zero: 3
    p.splitRows = 0.4f;    // 0, which the program treats as 1
    p.windowFrom = kWindowFromGreen;
    p.threshold = 0.3f;
    p.showNumbers = true;
    MixUniforms u;
    packMixUniforms(WindowSlots{}, 1, p, 1920, 1080, 480, 1.5, u);
    EXPECT_EQ(u.opt, (std::array<float, 4>{1, 2, 1, 0.25f}));
    EXPECT_EQ(u.grid, (std::array<float, 2>{3, 0}));
    EXPECT_EQ(u.det, (std::array<float, 4>{3, 0.3f, 1, 0}));
    EXPECT_EQ(u.out, (std::array<float, 4>{1920, 1080, 1.5f, 4}));
}

// Host values outside every range must never reach a pixel as NaN.
TEST_F(CompositingTest, ExtremeValuesNeverProduceNaN) {
    const float big = 3.0e38f;
    // A scene with every path: a plain, a rotated and a perspective window, key colours, half
    // transparency and clear pixels.
    setFrameClip([](int x, int y) {
        if (x < 40) return Rgba8{0, 0, 0, 255};
        if (x < 80) return Rgba8{255, 255, 255, 255};
        if (x < 120) return Rgba8{0, 255, 0, 255};
        if (y < 30) return Rgba8{26, 51, 77, 128};
        if (y < 60) return Rgba8{0, 0, 0, 3};
        return kHole;
    });
    setLabels([](int c, int r) { return (c + r) % 13; });
    for (int s = 0; s < kWindowSlots; ++s) {
        placeWindow(s, Box{20.0 + 25 * s, 90, 0.0 + s, 40}, false);
        slots[s].angle = s * 0.7;
        slots[s].velocity[0] = s % 2 ? big : -big;
        slots[s].halfSizeRate[0] = s % 3 ? big : -big;
        slots[s].angleRate = big;
        slots[s].faceSize[0] = s % 4 ? big : 1e-30;
        slots[s].faceSize[1] = 1e-30;
        slots[s].quadTracked = true;
        slots[s].perspective = s % 2 ? big : 0.5;
        for (int j = 0; j < 4; ++j) {
            slots[s].corners[j][0] = (j % 2 ? 1 : -1) * (s + 0.3 * j);
            slots[s].corners[j][1] = j < 2 ? -1 : big;
            slots[s].cornerRates[j][1] = -big;
        }
    }
    const float extremes[] = {-big, -1, 0, 1e-30f, 0.5f, big};
    int round = 0;
    for (const float v : extremes) {
        for (int mode = kWindowFromAlpha; mode <= kWindowFromGreen; ++mode) {
            params.opacity = v;
            params.windowFrom = mode;
            params.threshold = v;
            params.showNumbers = true;
            params.mapping = round % 3;
            params.outside = (round + 1) % 3;
            params.splitColumns = v;
            params.splitRows = -v;
            params.slots.fit = round % 3;
            params.slots.followRotation = round % 2;
            params.slots.follow3D = round % 2;
            params.slots.allScale = v;
            for (auto& f : params.slots.frames)
                f = {v, -v, v, v};
            aspect = round % 2 ? 1e-30 : 1e30;
            render();
            int nan = 0;
            for (float p : pixels)
                nan += std::isfinite(p) ? 0 : 1;
            EXPECT_EQ(nan, 0) << "value " << v << ", window mode " << mode;
            ++round;
        }
    }
}

} // namespace
} // namespace panefill

#include "analysis_pass.h"
#include "effect_gl_test.h"
#include "gl/shader_source.h"
#include "input_texture.h"
#include "option_codes.h"
#include "panefill_effect_shaders.h"

#include <cmath>
#include <string>

namespace panefill {
namespace {

using test::picture;
using test::Rgba8;

// The coverage byte comes from an 8-bit target: the stored value is the nearest of 256 steps,
// and the weights are computed from 8-bit frame-clip colours, so one step either way.
constexpr int kByteTol = 1;

double smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The analysis program over an 8 × 4 grid. The frame clip has 6 × 6 texels per cell, so each of
// a cell's 6 × 6 taps (at 1/12, 3/12, ... 11/12 of the cell) lands on one texel centre.
class AnalysisTest : public test::EffectGlTest {
protected:
    static constexpr int kGridW = 8;
    static constexpr int kGridH = 4;
    static constexpr int kClipW = kGridW * 6;
    static constexpr int kClipH = kGridH * 6;

    void SetUp() override {
        test::EffectGlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(analyze.build(qx::fullscreenVertexSource(),
                                  qx::fragmentSource(shaders::panefill_analyze, true),
                                  "panefill-analyze"))
            << analyze.log();
        triangle.create();
        ASSERT_TRUE(target.ensure(kGridW, kGridH, GL_RGBA8, false));
    }

    void TearDown() override {
        analyze.release();
        triangle.release();
        target.release();
        clip.release();
    }

    // Coverage bytes, row 0 at the bottom.
    std::vector<uint8_t> measure(const std::vector<uint8_t>& clipPixels, int windowFrom,
                                 float threshold, int hwW = 0, int hwH = 0) {
        std::string error;
        EXPECT_TRUE(clip.create(clipPixels.data(), kClipW, kClipH, &error, hwW, hwH)) << error;
        AnalysisInputs in;
        in.frameClip = clip.handle;
        in.srcUV = {float(kClipW) / clip.hardwareWidth, float(kClipH) / clip.hardwareHeight};
        in.windowFrom = windowFrom;
        in.threshold = threshold;
        drawAnalysis(analyze, triangle, target, in);
        std::vector<uint8_t> bytes(kGridW * kGridH);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kGridW, kGridH, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return bytes;
    }

    std::vector<uint8_t> measureUniform(Rgba8 colour, int windowFrom, float threshold) {
        return measure(picture(kClipW, kClipH, [colour](int, int) { return colour; }), windowFrom,
                       threshold);
    }

    qx::Program analyze;
    qx::FullscreenTriangle triangle;
    qx::RenderTarget target;
    qxhost::InputTexture clip;
};

TEST_F(AnalysisTest, AlphaWeightFallsThroughTheSoftBand) {
    for (const float th : {0.5f, 0.3f}) {
        for (const int alpha : {0, 60, 102, 112, 120, 128, 133, 138, 148, 153, 255}) {
            const double a = alpha / 255.0;
            const int expect = int(std::lround(255 * (1 - smooth(th - 0.04, th + 0.04, a))));
            const std::vector<uint8_t> cov =
                measureUniform({0, 0, 0, uint8_t(alpha)}, kWindowFromAlpha, th);
            for (const uint8_t b : cov) {
                ASSERT_NEAR(b, expect, kByteTol) << "alpha " << alpha << ", threshold " << th;
            }
        }
    }
}

TEST_F(AnalysisTest, AlphaBandEndsAreFullAndEmpty) {
    // 0.45 is below 0.5 - 0.04 and 0.55 above 0.5 + 0.04, whatever the colour.
    EXPECT_EQ(measureUniform({200, 10, 10, 115}, kWindowFromAlpha, 0.5f)[0], 255);
    EXPECT_EQ(measureUniform({0, 0, 0, 141}, kWindowFromAlpha, 0.5f)[0], 0);
}

struct KeyCase {
    const char* what;
    int windowFrom;
    Rgba8 colour; // premultiplied
    int coverage;
};

class AnalysisKeyed : public AnalysisTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AnalysisKeyed, KeyColourCounts) {
    const KeyCase c = GetParam();
    const std::vector<uint8_t> cov = measureUniform(c.colour, c.windowFrom, 0.5f);
    EXPECT_NEAR(cov[0], c.coverage, kByteTol) << c.what;
    EXPECT_NEAR(cov.back(), c.coverage, kByteTol) << c.what;
}

// Threshold 0.5: black below luma 0.25 .. 0.35, white above 0.65 .. 0.75, green when green
// exceeds red and blue by 0.2 .. 0.3. Colours are unpremultiplied before the test.
INSTANTIATE_TEST_SUITE_P(
    AnalysisModes, AnalysisKeyed,
    ::testing::Values(KeyCase{"opaque black", kWindowFromBlack, {0, 0, 0, 255}, 255},
                      KeyCase{"dark grey", kWindowFromBlack, {51, 51, 51, 255}, 255},
                      KeyCase{"mid grey", kWindowFromBlack, {128, 128, 128, 255}, 0},
                      // luma 0.302: 52 % through the black band, weight 0.4706
                      KeyCase{"grey at 0.3", kWindowFromBlack, {77, 77, 77, 255}, 120},
                      KeyCase{"black, alpha under 0.02", kWindowFromBlack, {0, 0, 0, 4}, 0},
                      KeyCase{"black, alpha 0.02", kWindowFromBlack, {0, 0, 0, 6}, 255},
                      KeyCase{"opaque white", kWindowFromWhite, {255, 255, 255, 255}, 255},
                      KeyCase{
                          "half-transparent white", kWindowFromWhite, {128, 128, 128, 128}, 255},
                      KeyCase{"white, alpha under 0.02", kWindowFromWhite, {4, 4, 4, 4}, 0},
                      KeyCase{"mid grey as white", kWindowFromWhite, {128, 128, 128, 255}, 0},
                      KeyCase{"pure green", kWindowFromGreen, {0, 255, 0, 255}, 255},
                      KeyCase{"half-transparent green", kWindowFromGreen, {0, 128, 0, 128}, 255},
                      KeyCase{"white as green", kWindowFromGreen, {255, 255, 255, 255}, 0},
                      KeyCase{"yellow as green", kWindowFromGreen, {255, 255, 0, 255}, 0},
                      KeyCase{"green, alpha under 0.02", kWindowFromGreen, {0, 4, 0, 4}, 0},
                      KeyCase{"transparent as black", kWindowFromBlack, {0, 0, 0, 0}, 0}));

TEST_F(AnalysisTest, CoverageIsTheShareOfWindowTaps) {
    // Cell (2, 1): its left two texel columns are a hole, 12 of 36 taps. Cell (5, 3): one texel.
    // Cell (7, 0): all 36.
    const auto hole = [](int x, int y) {
        const int col = x / 6, row = y / 6, tx = x % 6, ty = y % 6;
        if (col == 2 && row == 1) return tx < 2;
        if (col == 5 && row == 3) return tx == 3 && ty == 4;
        return col == 7 && row == 0;
    };
    const std::vector<uint8_t> cov =
        measure(picture(kClipW, kClipH,
                        [&](int x, int y) {
                            return hole(x, y) ? Rgba8{0, 0, 0, 0} : Rgba8{90, 90, 90, 255};
                        }),
                kWindowFromAlpha, 0.5f);
    for (int row = 0; row < kGridH; ++row) {
        for (int col = 0; col < kGridW; ++col) {
            int expect = 0;
            if (col == 2 && row == 1) expect = 85; // 12 / 36 × 255
            if (col == 5 && row == 3) expect = 7;  // 1 / 36 × 255 = 7.08
            if (col == 7 && row == 0) expect = 255;
            EXPECT_NEAR(cov[row * kGridW + col], expect, kByteTol)
                << "cell (" << col << ", " << row << ")";
        }
    }
}

TEST_F(AnalysisTest, OnlyTheUsedPartOfTheClipIsMeasured) {
    // An opaque clip in the lower left of a texture twice its size, whose rest is transparent:
    // with the used part honoured no cell sees a hole.
    const std::vector<uint8_t> opaque = picture(kClipW, kClipH, [](int, int) {
        return Rgba8{90, 90, 90, 255};
    });
    const std::vector<uint8_t> cov =
        measure(opaque, kWindowFromAlpha, 0.5f, kClipW * 2, kClipH * 2);
    for (size_t i = 0; i < cov.size(); ++i)
        EXPECT_EQ(cov[i], 0) << "cell " << i;
}

TEST_F(AnalysisTest, DegenerateThresholdsStayDefined) {
    // Threshold 0 makes the keyed bands' edges meet; a huge threshold makes the alpha band
    // vanish in float. The band then becomes a step: a colour on one side or the other is
    // plainly in or out.
    struct Case {
        int mode;
        Rgba8 colour;
        float threshold;
        int coverage;
    };
    const Case cases[] = {{kWindowFromGreen, {0, 255, 0, 255}, 0, 255},
                          {kWindowFromBlack, {128, 128, 128, 255}, 0, 0},
                          {kWindowFromWhite, {128, 128, 128, 255}, 0, 0},
                          {kWindowFromAlpha, {0, 0, 0, 0}, 3e38f, 255},
                          {kWindowFromAlpha, {0, 0, 0, 255}, -3e38f, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(measureUniform(c.colour, c.mode, c.threshold)[0], c.coverage)
            << "mode " << c.mode << ", threshold " << c.threshold;
    }
    // On the edge itself either answer is sound, but it must be a whole answer.
    for (const Rgba8 c : {Rgba8{0, 0, 0, 255}, Rgba8{255, 255, 255, 255}}) {
        for (const int mode : {kWindowFromBlack, kWindowFromWhite}) {
            const uint8_t b = measureUniform(c, mode, 0)[0];
            EXPECT_TRUE(b == 0 || b == 255) << "mode " << mode << " gives " << int(b);
        }
    }
}

} // namespace
} // namespace panefill

// The coverage rule worked out on the CPU (panefill/windows) against the analysis program drawn
// on the GPU: for every kind of frame clip the bytes must be the same.
#include "analysis_pass.h"
#include "effect_gl_test.h"
#include "gl/shader_source.h"
#include "option_codes.h"
#include "panefill_effect_shaders.h"
#include "windows/clip_coverage.h"
#include "windows/grid_geometry.h"

#include <cmath>
#include <functional>
#include <string>

namespace panefill {
namespace {

// Straight RGBA in 0..1 at the pixel centre (x, y), y counted upwards.
using Paint = std::function<std::array<double, 4>(double x, double y)>;

// 1 inside a box of half sizes hw × hh about (cx, cy) turned by angle, 0 outside, falling over
// soft pixels across its edge.
double inBox(double x, double y, double cx, double cy, double hw, double hh, double angle,
             double soft) {
    // Rotates the offset from the centre into the box's own frame, so u and v are how far the
    // point lies beyond each half size; negative means inside along that axis.
    const double c = std::cos(angle), s = std::sin(angle);
    const double u = std::abs((x - cx) * c + (y - cy) * s) - hw;
    const double v = std::abs(-(x - cx) * s + (y - cy) * c) - hh;
    // The larger of u and v is the distance past the nearest edge, and the ramp maps it to
    // coverage: 0.5 on the edge, 1 at soft/2 inside, 0 at soft/2 outside. With soft 16, a point 8
    // pixels inside gives 0.5 + 0.5 = 1. A soft below 1 is raised to 1, so a hard box still falls
    // over one pixel.
    return std::clamp(0.5 - std::max(u, v) / std::max(soft, 1.0), 0.0, 1.0);
}

// clipW × clipH is the painted frame clip and gridW × gridH the coverage grid both sides measure.
// deep uploads the clip as 16-bit words instead of bytes.
struct CoverageCase {
    const char* what;
    int windowFrom;
    float threshold;
    int clipW, clipH;
    int gridW, gridH;
    bool deep;
    Paint paint;
};

// A frame of a gradient, opaque, with the window where hole gives 1.
Paint framed(std::array<double, 4> key, std::function<double(double, double)> hole) {
    // Mixes every channel, alpha included, from the opaque gradient toward the key by the hole
    // weight. With the clear key the window becomes transparent, and a half-transparent key leaves
    // alpha 0.75 at half weight.
    return [key, hole](double x, double y) {
        const double w = hole(x, y);
        const std::array<double, 4> frame{0.3 + x / 2000, 0.45, 0.6 - y / 1500, 1};
        std::array<double, 4> c;
        for (int k = 0; k < 4; ++k)
            c[k] = frame[k] + (key[k] - frame[k]) * w;
        return c;
    };
}

// Key for alpha mode: windows are fully transparent holes.
const std::array<double, 4> kClear{0, 0, 0, 0};

class ClipCoverage : public test::EffectGlTest, public ::testing::WithParamInterface<CoverageCase> {
protected:
    void TearDown() override {
        analyze.release();
        triangle.release();
        target.release();
        if (texture != 0) glDeleteTextures(1, &texture);
    }

    qx::Program analyze;
    qx::FullscreenTriangle triangle;
    qx::RenderTarget target;
    GLuint texture = 0;
};

// Draws the analysis program into a render target the size of the grid and reads its red channel
// back. It then runs measureCoverage on the same pixels and compares the two byte for byte.
TEST_P(ClipCoverage, CpuRuleGivesTheAnalysisBytes) {
    const CoverageCase c = GetParam();
    ASSERT_TRUE(analyze.build(qx::fullscreenVertexSource(),
                              qx::fragmentSource(shaders::panefill_analyze, true),
                              "panefill-analyze"))
        << analyze.log();
    triangle.create();
    ASSERT_TRUE(target.ensure(c.gridW, c.gridH, GL_RGBA8, false));

    // Premultiplied, rows bottom first, as the render tool uploads its pictures.
    const size_t values = size_t(c.clipW) * c.clipH * 4;
    // Both depths are filled from the same paint; only the one chosen by deep is uploaded and
    // handed to the CPU rule.
    std::vector<uint8_t> bytes(values);
    std::vector<uint16_t> words(values);
    for (int y = 0; y < c.clipH; ++y) {
        for (int x = 0; x < c.clipW; ++x) {
            const std::array<double, 4> p = c.paint(x + 0.5, y + 0.5);
            for (int k = 0; k < 4; ++k) {
                // Premultiplies colour by alpha. The green key (0.1, 0.9, 0.2, 0.5) at full weight
                // stores 0.05, 0.45, 0.1, 0.5, which become bytes 13, 115, 26, 128.
                const double v = k == 3 ? p[3] : p[k] * p[3];
                const size_t at = (size_t(y) * c.clipW + x) * 4 + k;
                bytes[at] = uint8_t(std::lround(v * 255));
                words[at] = uint16_t(std::lround(v * 65535));
            }
        }
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are read tightly packed for this upload; the default alignment of 4 is put back
    // afterwards for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, c.deep ? GL_RGBA16 : GL_RGBA8, c.clipW, c.clipH, 0, GL_RGBA,
                 c.deep ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE,
                 c.deep ? static_cast<const void*>(words.data()) : bytes.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    AnalysisInputs in;
    in.frameClip = texture;
    in.windowFrom = c.windowFrom;
    in.threshold = c.threshold;
    drawAnalysis(analyze, triangle, target, in);
    std::vector<uint8_t> gpu(size_t(c.gridW) * c.gridH);
    // The red channel comes back as one byte per cell in tightly packed rows of gridW bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, c.gridW, c.gridH, GL_RED, GL_UNSIGNED_BYTE, gpu.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // The CPU rule reads from whichever of the two pointers is set, so exactly one is given,
    // matching the uploaded depth.
    ClipPixels clip{c.clipW, c.clipH, nullptr, nullptr};
    if (c.deep)
        clip.rgba16 = words.data();
    else
        clip.rgba8 = bytes.data();
    const CoverageGrid cpu = measureCoverage(clip, {c.windowFrom, c.threshold}, c.gridW, c.gridH);
    ASSERT_EQ(cpu.bytes.size(), gpu.size());
    int differ = 0, windows = 0, partial = 0;
    for (size_t i = 0; i < gpu.size(); ++i) {
        windows += isWindowCell(gpu[i]);
        partial += gpu[i] > 0 && gpu[i] < 255;
        // Every differing cell is counted, but ++differ runs only on a mismatch, so just the first
        // five are reported in detail.
        if (cpu.bytes[i] != gpu[i] && ++differ <= 5) {
            ADD_FAILURE() << c.what << ": cell " << i % c.gridW << ", " << i / c.gridW << " GPU "
                          << int(gpu[i]) << ", CPU " << int(cpu.bytes[i]);
        }
    }
    EXPECT_EQ(differ, 0) << c.what << ": cells that differ";
    // Each case measures windows, frame and the cells between.
    EXPECT_GT(windows, 0) << c.what;
    EXPECT_LT(windows, int(gpu.size())) << c.what;
    EXPECT_GT(partial, 0) << c.what;
}

double box(double x, double y) {
    // Softness 0 is raised to 1 in inBox, giving a one-pixel edge, with the centre and half sizes
    // off the pixel grid.
    return inBox(x, y, 210.3, 170.6, 90.2, 60.7, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ClipCoverage,
    ::testing::Values(
        CoverageCase{"alpha", kWindowFromAlpha, 0.5f, 640, 360, 256, 144, false,
                     framed(kClear, box)},
        CoverageCase{"black", kWindowFromBlack, 0.5f, 640, 360, 256, 144, false,
                     framed({0, 0, 0, 1}, box)},
        CoverageCase{"white", kWindowFromWhite, 0.5f, 640, 360, 256, 144, false,
                     framed({1, 1, 1, 1}, box)},
        CoverageCase{"green key, half transparent", kWindowFromGreen, 0.5f, 640, 360, 256, 144,
                     false, framed({0.1, 0.9, 0.2, 0.5}, box)},
        CoverageCase{
            "soft edges of 16 pixels", kWindowFromAlpha, 0.5f, 1280, 720, 256, 144, false,
            framed(kClear,
                   [](double x, double y) { return inBox(x, y, 500, 300, 200, 150, 0, 16); })},
        CoverageCase{
            "turned window, 480 columns", kWindowFromAlpha, 0.3f, 800, 450, 480, 270, false,
            framed(kClear,
                   [](double x, double y) { return inBox(x, y, 400, 220, 150, 80, 0.5, 1.5); })},
        CoverageCase{
            "soft edges, sixteen bits", kWindowFromAlpha, 0.5f, 640, 360, 256, 144, true,
            framed(kClear,
                   [](double x, double y) { return inBox(x, y, 300, 200, 120, 90, 0.2, 12); })}),
    [](const ::testing::TestParamInfo<CoverageCase>& info) {
        // Test names may hold only letters, digits and underscores, so the descriptions with
        // spaces and commas cannot name the cases; they are used in failure messages instead.
        return "case" + std::to_string(info.index);
    });

} // namespace
} // namespace panefill

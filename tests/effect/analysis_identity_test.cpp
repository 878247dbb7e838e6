// The analysis program specialised on the window mode, and in alpha mode the one whose cells of
// one alpha skip their taps, against the general program: the coverage bytes must be the same in
// every case.
#include "analysis_pass.h"
#include "analysis_variants.h"
#include "effect_gl_test.h"
#include "gl/shader_source.h"
#include "input_texture.h"
#include "option_codes.h"
#include "panefill_effect_shaders.h"
#include "texture_reads.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

namespace panefill {
namespace {

using test::picture;
using test::Rgba8;

struct AnalysisCase {
    const char* what;
    int windowFrom;
    float threshold;
    int clipW, clipH;
    int gridW, gridH;
    int hardwareW = 0, hardwareH = 0; // a larger texture of which the clip is the lower-left part
    bool stripes = true;              // rows and columns of other alphas through every area
    GLint wrap = GL_CLAMP_TO_EDGE;
    GLint filter = GL_LINEAR;
    bool gathers = true; // whether gatherExact allows the shortcut for this picture
};

// Names the case in failures, in place of its bytes.
void PrintTo(const AnalysisCase& c, std::ostream* out) {
    *out << c.what;
}

class AnalysisIdentity : public test::EffectGlTest,
                         public ::testing::WithParamInterface<AnalysisCase> {
protected:
    void TearDown() override {
        general.release();
        variants.release();
        triangle.release();
        target.release();
        clip.release();
    }

    std::vector<uint8_t> measure(qx::Program& program, const AnalysisInputs& in) {
        drawAnalysis(program, triangle, target, in);
        std::vector<uint8_t> bytes(size_t(target.colour.width) * target.colour.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, target.colour.width, target.colour.height, GL_RGBA, GL_UNSIGNED_BYTE,
                     bytes.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return bytes;
    }

    qx::Program general;
    AnalysisVariants variants;
    qx::FullscreenTriangle triangle;
    qx::RenderTarget target;
    qxhost::InputTexture clip;
};

// Soft-edged rings of every key colour and of holes over a frame with a gradient, with rows of
// half transparent and nearly clear pixels: every mode finds windows, edges and non-windows.
Rgba8 clipPixel(int x, int y, int w, int h, bool stripes) {
    const double dx = x - 0.5 * w, dy = y - 0.5 * h;
    const double r = std::sqrt(dx * dx + dy * dy) / std::min(w, h);
    const int ring = int(r * 10);
    const double soft = std::clamp(std::abs(r * 10 - ring - 0.5) * 4 - 0.5, 0.0, 1.0);
    const Rgba8 frame{uint8_t(40 + x * 150 / w), uint8_t(200 - y * 150 / h), 90, 255};
    const Rgba8 keys[4] = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}, {0, 255, 0, 255}};
    const Rgba8 key = keys[ring % 4];
    Rgba8 p;
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(std::lround(key[k] + (frame[k] - key[k]) * soft));
    if (stripes && y % 13 == 0)
        return Rgba8{uint8_t(p[0] / 2), uint8_t(p[1] / 2), uint8_t(p[2] / 2), 128};
    if (stripes && x % 11 == 0) return Rgba8{1, 2, 1, 4};
    return p;
}

TEST_P(AnalysisIdentity, ModeProgramMeasuresTheSameBytes) {
    const AnalysisCase c = GetParam();
    ASSERT_TRUE(general.build(qx::fullscreenVertexSource(),
                              qx::fragmentSource(shaders::panefill_analyze, true),
                              "panefill-analyze"))
        << general.log();
    triangle.create();
    ASSERT_TRUE(target.ensure(c.gridW, c.gridH, GL_RGBA8, false));
    std::string error;
    const std::vector<uint8_t> pixels = picture(c.clipW, c.clipH, [&](int x, int y) {
        return clipPixel(x, y, c.clipW, c.clipH, c.stripes);
    });
    ASSERT_TRUE(clip.create(pixels.data(), c.clipW, c.clipH, &error, c.hardwareW, c.hardwareH))
        << error;
    glBindTexture(GL_TEXTURE_2D, clip.handle);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
        glTexParameteri(GL_TEXTURE_2D, wrap, c.wrap);
    for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_2D, filter, c.filter);
    AnalysisInputs in;
    in.frameClip = clip.handle;
    in.srcUV = {float(c.clipW) / clip.hardwareWidth, float(c.clipH) / clip.hardwareHeight};
    in.windowFrom = c.windowFrom;
    in.threshold = c.threshold;

    const std::vector<uint8_t> expected = measure(general, in);
    ASSERT_TRUE(variants.prepare(c.windowFrom, {}, triangle));
    qx::Program* mode = variants.find(c.windowFrom, {});
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(measure(*mode, in), expected) << c.what;

    const ffgl::FFGLTextureStruct desc{uint32_t(c.clipW), uint32_t(c.clipH),
                                       uint32_t(clip.hardwareWidth), uint32_t(clip.hardwareHeight),
                                       clip.handle};
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(gatherExact(desc, c.gridW, c.gridH), c.gathers) << c.what;
    const GatherSpan span = gatherSpan(desc, c.gridW, c.gridH);
    EXPECT_EQ(span.cols > 0 && span.rows > 0, c.gathers) << c.what;
    if (c.gathers) {
        ASSERT_TRUE(variants.prepare(c.windowFrom, span, triangle));
        qx::Program* gathering = variants.find(c.windowFrom, span);
        ASSERT_NE(gathering, nullptr);
        EXPECT_EQ(measure(*gathering, in), expected) << c.what << ", cells of one alpha gathered";
    }
    if (c.gathers && c.stripes && c.windowFrom == kWindowFromAlpha) {
        // One gather fewer each way misses texels some taps read, and the stripes show it.
        qx::Program short_;
        const GatherSpan fewer{span.cols - 1, span.rows - 1};
        ASSERT_TRUE(short_.build(qx::fullscreenVertexSource(),
                                 qx::fragmentSource(shaders::panefill_analyze, true,
                                                    analysisDefinitions(c.windowFrom, fewer)),
                                 "panefill-analyze-short"))
            << short_.log();
        EXPECT_NE(measure(short_, in), expected) << c.what << ", too few gathers";
        short_.release();
    }

    // The case measures something: some cells are windows and some are not.
    int windows = 0, frames = 0;
    for (size_t i = 0; i < expected.size(); i += 4) {
        windows += expected[i] > 200;
        frames += expected[i] < 50;
    }
    EXPECT_GT(windows, 0) << c.what;
    EXPECT_GT(frames, 0) << c.what;
}

// The gathers cover every texel the taps can read, wherever a cell starts against the texels,
// with the shader's float arithmetic; the widest cells the shortcut takes need kMostGathers.
TEST(GatherSpan, CoversEveryTexelTheTapsCanRead) {
    for (const double cell : {1.0, 1.5, 2.0, 2.5, 3.0, 3.75, 3.9, 4.0, 4.5, 5.0, 5.6, 6.0}) {
        const int gathers = gathersAcross(cell);
        int widest = 0;
        for (int k = 0; k < 4000; ++k) {
            const float lo = 7.0f + float(k) / 997.0f;
            const float hi = lo + float(cell * 5.0 / 6.0);
            const int a = int(std::floor(lo - 0.5f - 1.0f / 64.0f));
            const int b = int(std::floor(hi - 0.5f + 1.0f / 64.0f)) + 1;
            widest = std::max(widest, b - a + 1);
        }
        EXPECT_LE(widest, 2 * gathers) << cell << " texels";
        EXPECT_GE(widest, 2 * gathers - 1) << cell << " texels: no gather to spare";
    }
    EXPECT_EQ(gathersAcross(kGatherCellTexels), kMostGathers);
    EXPECT_EQ(gatherSpanOfCells(4, 4), (GatherSpan{3, 3}));
    EXPECT_EQ(gatherSpanOfCells(kGatherCellTexels + 0.01, 4), GatherSpan{});
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AnalysisIdentity,
    ::testing::Values(
        AnalysisCase{"alpha, 480 columns", kWindowFromAlpha, 0.5f, 1920, 1080, 480, 270, 0, 0, true,
                     GL_CLAMP_TO_EDGE, GL_LINEAR, true},
        AnalysisCase{"alpha, 480 columns, wide areas of one alpha", kWindowFromAlpha, 0.5f, 1920,
                     1080, 480, 270, 0, 0, false, GL_CLAMP_TO_EDGE, GL_LINEAR, true},
        AnalysisCase{"alpha, low threshold, 256 columns", kWindowFromAlpha, 0.02f, 1280, 720, 256,
                     144, 0, 0, false, GL_CLAMP_TO_EDGE, GL_LINEAR, true},
        AnalysisCase{"alpha, cells of 3.9 texels, repeating edges", kWindowFromAlpha, 0.5f, 997,
                     563, 256, 145, 0, 0, false, GL_REPEAT, GL_LINEAR, true},
        AnalysisCase{"alpha, nearest texels, mirrored edges", kWindowFromAlpha, 0.5f, 640, 360, 256,
                     144, 0, 0, false, GL_MIRRORED_REPEAT, GL_NEAREST, true},
        AnalysisCase{"alpha, cells too wide to gather", kWindowFromAlpha, 0.5f, 1920, 1080, 256,
                     144, 0, 0, false, GL_CLAMP_TO_EDGE, GL_LINEAR, false},
        AnalysisCase{"black", kWindowFromBlack, 0.5f, 640, 360, 256, 144},
        AnalysisCase{"white, high threshold", kWindowFromWhite, 0.98f, 640, 360, 256, 144},
        AnalysisCase{"green", kWindowFromGreen, 0.3f, 640, 360, 256, 144},
        AnalysisCase{"alpha, odd sizes in a larger texture", kWindowFromAlpha, 0.45f, 317, 179, 256,
                     145, 512, 256, false, GL_CLAMP_TO_EDGE, GL_LINEAR, true},
        AnalysisCase{"green, odd sizes in a larger texture", kWindowFromGreen, 0.6f, 317, 179, 256,
                     145, 400, 300},
        AnalysisCase{"black, tall", kWindowFromBlack, 0.4f, 211, 397, 256, 482}),
    [](const ::testing::TestParamInfo<AnalysisCase>& info) {
        // The description as a test name: letters and digits, words joined by underscores.
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += *c;
            } else if (!name.empty() && name.back() != '_') {
                name += '_';
            }
        }
        while (!name.empty() && name.back() == '_')
            name.pop_back();
        return name;
    });

} // namespace
} // namespace panefill

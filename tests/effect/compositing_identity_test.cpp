// The specialised compositing programs, drawn as a full-screen base pass plus the window areas,
// against the general program: every case must read back bit for bit the same.
#include "compositing_pass.h"
#include "effect_gl_test.h"
#include "gl/shader_source.h"
#include "gl/texture.h"
#include "gl/uniform_buffer.h"
#include "gl_driver.h"
#include "input_texture.h"
#include "mix_variants.h"
#include "option_codes.h"
#include "output_target.h"
#include "panefill_effect_shaders.h"
#include "window_areas.h"

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

namespace panefill {
namespace {

using test::picture;
using test::Rgba8;

// One case: the settings and how the scene is drawn, the named changes from the defaults made by
// the setters below.
struct IdentityCase {
    const char* what;
    int windowFrom = kWindowFromAlpha;
    int fit = kFitCover;
    int mapping = kMappingEachWindow;
    int outside = kOutsideTransparent;
    bool numbers = false;
    bool followRotation = true;
    bool follow3D = true;
    float opacity = 1;
    int w = 317;
    int h = 179;
    int originX = 0; // the viewport's corner inside a larger target
    int originY = 0;
    qxhost::OutputFormat format = qxhost::OutputFormat::Rgba32F;
    // The layers below at the output's size, which lets the programs read texels directly.
    bool belowAtOutputSize = false;
    // How far the drawn windows may lie from where the planning puts them; the drawn ones are
    // shifted and shrunk within it, as the motion pass may move them.
    float moved = 0;

    IdentityCase& from(int code) { return windowFrom = code, *this; }
    IdentityCase& fitting(int code) { return fit = code, *this; }
    IdentityCase& mapped(int code) { return mapping = code, *this; }
    IdentityCase& outsideIs(int code) { return outside = code, *this; }
    IdentityCase& withNumbers() { return numbers = true, *this; }
    IdentityCase& uprightBoxes() { return followRotation = false, *this; }
    IdentityCase& flatWindows() { return follow3D = false, *this; }
    IdentityCase& opacityOf(float value) { return opacity = value, *this; }
    IdentityCase& sized(int width, int height) { return w = width, h = height, *this; }
    IdentityCase& at(int x, int y) { return originX = x, originY = y, *this; }
    IdentityCase& eightBitTarget() { return format = qxhost::OutputFormat::Rgba8, *this; }
    IdentityCase& texelsReadDirectly() { return belowAtOutputSize = true, *this; }
    IdentityCase& drawnMovedWithin(float reach) { return moved = reach, *this; }
};

IdentityCase named(const char* what) {
    IdentityCase c;
    c.what = what;
    return c;
}

// Names the case in test lists and failures, in place of its bytes.
void PrintTo(const IdentityCase& c, std::ostream* out) {
    *out << c.what;
}

constexpr int kGridW = 32;

// One window of the scene: centre (y up) and half size in output pixels, turn in radians.
struct SceneWindow {
    int slot;
    double cx, cyUp, hw, hh, angle;
    bool perspective;
    bool drawn;
};

// Upright, turned, in perspective, half off the output, two a few pixels apart, a small one
// whose number is larger than itself and one that is tracked but not drawn.
std::vector<SceneWindow> sceneWindows(int w, int h) {
    const double gap = 3;
    const double hw0 = 0.12 * w;
    const double hw3 = 0.06 * w;
    return {
        {0, 0.2 * w, 0.3 * h, hw0, 0.15 * h, 0, false, true},
        {3, 0.2 * w + hw0 + gap + hw3, 0.3 * h, hw3, 0.1 * h, 0, false, true},
        {1, 0.5 * w, 0.28 * h, 0.08 * w, 0.12 * h, 0.35, false, true},
        {2, 0.75 * w, 0.6 * h, 0.13 * w, 0.2 * h, -0.1, true, true},
        {4, 0.97 * w, 0.1 * h, 0.08 * w, 0.1 * h, -0.2, false, true},
        {5, 0.5 * w, 0.85 * h, 0.05 * w, 0.06 * h, 0, false, false},
        {6, 0.42 * w, 0.7 * h, 0.07 * w, 0.1 * h, 1.2, false, true},
        {11, 0.12 * w, 0.8 * h, 8, 6, 0.1, false, true},
    };
}

// Pixels beyond the window's edge (negative inside), in the window's own turned frame.
double edgeDistance(const SceneWindow& win, double x, double y) {
    const double dx = x - win.cx;
    const double dy = y - win.cyUp;
    const double c = std::cos(win.angle), s = std::sin(win.angle);
    const double u = c * dx + s * dy, v = -s * dx + c * dy;
    return std::max(std::abs(u) - win.hw, std::abs(v) - win.hh);
}

class CompositingIdentity : public test::EffectGlTest,
                            public ::testing::WithParamInterface<IdentityCase> {
protected:
    void SetUp() override {
        test::EffectGlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(general.build(qx::fullscreenVertexSource(),
                                  qx::fragmentSource(shaders::panefill_mix, true), "panefill-mix"))
            << general.log();
        triangle.create();
    }

    void TearDown() override {
        general.release();
        variants.release();
        triangle.release();
        below.release();
        frameClip.release();
        out.release();
        labels.release();
        windows.release();
    }

    // The frame clip for the case's window mode: every window of the scene, soft-edged over two
    // pixels, in the mode's key (a hole for alpha), a hole that no window claims, and rows of
    // nearly clear and half transparent pixels.
    void makeScene(const IdentityCase& c) {
        const std::vector<SceneWindow> windows = sceneWindows(c.w, c.h);
        const Rgba8 frame{120, 60, 200, 255};
        const Rgba8 key = c.windowFrom == kWindowFromBlack   ? Rgba8{0, 0, 0, 255}
                          : c.windowFrom == kWindowFromWhite ? Rgba8{255, 255, 255, 255}
                          : c.windowFrom == kWindowFromGreen ? Rgba8{0, 255, 0, 255}
                                                             : Rgba8{0, 0, 0, 0};
        const std::vector<uint8_t> clip = picture(c.w, c.h, [&](int x, int y) {
            double weight = 0;
            for (const SceneWindow& win : windows) {
                const double d = edgeDistance(win, x + 0.5, y + 0.5);
                weight = std::max(weight, std::clamp(0.5 - d / 2, 0.0, 1.0));
            }
            const double dx = x - 0.05 * c.w, dy = y - 0.95 * c.h;
            if (dx * dx + dy * dy < 36) weight = 1;
            Rgba8 p;
            for (int k = 0; k < 4; ++k)
                p[k] = uint8_t(std::lround(frame[k] + (key[k] - frame[k]) * weight));
            if (y % 17 == 0) return Rgba8{1, 1, 1, 3};
            if (y % 23 == 0)
                return Rgba8{uint8_t(p[0] / 2), uint8_t(p[1] / 2), uint8_t(p[2] / 2), 128};
            return p;
        });
        std::string error;
        ASSERT_TRUE(frameClip.create(clip.data(), c.w, c.h, &error)) << error;
        if (c.belowAtOutputSize) {
            const std::vector<uint8_t> video = picture(c.w, c.h, [&](int x, int y) {
                return Rgba8{uint8_t(x * 255 / c.w), uint8_t(y * 255 / c.h), 128, 255};
            });
            ASSERT_TRUE(below.create(video.data(), c.w, c.h, &error)) << error;
        } else {
            const std::vector<uint8_t> video = test::videoPicture();
            ASSERT_TRUE(below.create(video.data(), test::kVideoSize, test::kVideoSize, &error))
                << error;
        }

        // Labels on the cells whose centre lies 3 pixels or more inside a drawn window, so that
        // the edges need the neighbour rule; a few cells carry numbers out of range, of a window
        // far away or of the window that is not drawn.
        gridH = int(std::lround(double(kGridW) * c.h / c.w));
        const double cellW = double(c.w) / kGridW, cellH = double(c.h) / gridH;
        std::vector<uint8_t> bytes(size_t(kGridW) * gridH, 0);
        for (int r = 0; r < gridH; ++r) {
            for (int col = 0; col < kGridW; ++col) {
                uint8_t& label = bytes[size_t(r) * kGridW + col];
                for (const SceneWindow& win : windows) {
                    if (edgeDistance(win, (col + 0.5) * cellW, (r + 0.5) * cellH) < -3)
                        label = uint8_t(win.slot + 1);
                }
                if ((r * 7 + col * 3) % 41 == 0)
                    label = (col % 3 == 0) ? 13 : col % 3 == 1 ? 200 : 6;
                if (r == gridH / 2 && col == 2) label = 3;
            }
        }
        labels.create(kGridW, gridH, qx::TextureDesc{GL_R8}, bytes.data());
        labelBytes = bytes;

        for (const SceneWindow& win : windows) {
            WindowTrack& t = slots[win.slot];
            t.active = true;
            t.missed = win.drawn ? 0 : 1;
            t.centre[0] = win.cx;
            t.centre[1] = c.h - win.cyUp;
            t.halfSize[0] = win.hw;
            t.halfSize[1] = win.hh;
            t.angle = -win.angle; // the tracker's y points down
            t.lastFrame = counter;
            t.faceSize[0] = win.hw * 1.3;
            t.faceSize[1] = win.hh;
            if (win.perspective) {
                const double corners[4][2] = {{-0.6, -1}, {0.7, -0.9}, {1, 1}, {-1, 0.95}};
                t.quadTracked = true;
                t.perspective = 1;
                std::memcpy(t.corners, corners, sizeof corners);
            }
        }
        for (int s = 0; s < kWindowSlots; ++s) {
            params.slots.frames[s] = {1.0f + 0.15f * float(s % 4), 0.05f * float(s % 3 - 1),
                                      -0.04f * float(s % 2), float(s % 5)};
        }
        params.windowFrom = c.windowFrom;
        params.threshold = 0.45f;
        params.showNumbers = c.numbers;
        params.mapping = c.mapping;
        params.outside = c.outside;
        params.opacity = c.opacity;
        params.splitColumns = 3;
        params.splitRows = 2;
        params.slots.fit = c.fit;
        params.slots.followRotation = c.followRotation;
        params.slots.follow3D = c.followRotation && c.follow3D;
    }

    // The target cleared to one colour, the viewport at the case's corner.
    void startDraw(const IdentityCase& c) {
        glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);
        glViewport(c.originX, c.originY, c.w, c.h);
    }

    std::vector<float> readBack() {
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (out.format == qxhost::OutputFormat::Rgba32F) return out.readRgba32F();
        const std::vector<uint8_t> bytes = out.readRgba8();
        return std::vector<float>(bytes.begin(), bytes.end());
    }

    qx::Program general;
    MixVariants variants;
    qx::FullscreenTriangle triangle;
    qxhost::InputTexture below;
    qxhost::InputTexture frameClip;
    qxhost::OutputTarget out;
    qx::Texture labels;
    qx::UniformBuffer windows;
    WindowSlots slots;
    CompositingParams params;
    uint64_t counter = 5;
    int gridH = 0;
    std::vector<uint8_t> labelBytes;
};

TEST_P(CompositingIdentity, SplitDrawEqualsTheGeneralProgramBitForBit) {
    const IdentityCase c = GetParam();
    makeScene(c);
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(out.create(c.w + c.originX + 3, c.h + c.originY + 2, c.format, &error)) << error;

    MixUniforms u;
    packMixUniforms(slots, counter, params, c.w, c.h, kGridW, 1.6, u);
    std::array<float, kWindowSlots> moved{};
    SlotUniforms drawnSlots = u.slots;
    for (int s = 0; s < kWindowSlots && c.moved > 0; ++s) {
        if (!u.slots.drawn(s)) continue;
        moved[size_t(s)] = c.moved;
        drawnSlots.c[size_t(s)][0] += 0.45f * c.moved;
        drawnSlots.c[size_t(s)][1] -= 0.35f * c.moved;
        drawnSlots.e[size_t(s)][0] *= 0.98f;
        drawnSlots.e[size_t(s)][1] *= 0.98f;
    }
    windows.create(sizeof drawnSlots);
    windows.upload(&drawnSlots);
    const MixTextures textures{below.handle, frameClip.handle, labels.id, windows.id};

    out.clear(0.25f, 0.5f, 0.75f, 1);
    startDraw(c);
    drawCompositing(general, triangle, textures, u);
    const std::vector<float> expected = readBack();

    const ffgl::FFGLTextureStruct belowDesc{uint32_t(below.width), uint32_t(below.height),
                                            uint32_t(below.width), uint32_t(below.height),
                                            below.handle};
    const ffgl::FFGLTextureStruct clipDesc{uint32_t(c.w), uint32_t(c.h), uint32_t(c.w),
                                           uint32_t(c.h), frameClip.handle};
    const bool centreFetch =
        centreFetchExact(belowDesc, c.w, c.h) && centreFetchExact(clipDesc, c.w, c.h);
    EXPECT_EQ(centreFetch, c.belowAtOutputSize) << c.what;
    const MixVariantKey key = mixVariantKey(params, centreFetch);
    ASSERT_TRUE(variants.prepare(key, triangle));
    MixPrograms programs;
    ASSERT_TRUE(variants.find(key, programs));
    WindowAreas areas;
    findWindowAreas(u.slots, moved, u.out, params.showNumbers,
                    claimsSoftEdges(params.slots.fit, params.mapping),
                    {labelBytes.data(), kGridW, gridH}, areas);
    EXPECT_EQ(areas.count, 7) << "every drawn window has an area";
    int claimedAreas = 0, unmarkedAreas = 0;
    for (int i = 0; i < areas.count; ++i) {
        const WindowArea& a = areas.areas[i];
        claimedAreas += a.claimedCount + a.markedClaimedCount > 0 ? 1 : 0;
        unmarkedAreas += a.claimedCount > 0 ? 1 : 0;
        if (!c.numbers) {
            EXPECT_EQ(a.markedClaimedCount, 0);
        }
    }
    EXPECT_GE(claimedAreas, 3) << "the larger windows have claimed interiors";
    EXPECT_GE(unmarkedAreas, 1) << "with or without marks, interiors are drawn without them";
    EXPECT_GT(areas.baseCount, 1) << "the base program leaves out what claimed parts cover";
    const auto drawSplit = [&](const WindowAreas& drawn) {
        out.clear(0.25f, 0.5f, 0.75f, 1);
        startDraw(c);
        drawCompositingSplit(programs, triangle, textures, u, drawn, c.originX, c.originY);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        return readBack();
    };
    // llvmpipe gives the general program's pixels bit for bit. Other drivers are held to the
    // seam bound of 1/255: their compilers may round a specialised program's arithmetic
    // differently (zink over lavapipe: a few float steps in the video below's coordinates), and a
    // centre-fetch program reads the texel that softpipe's filter gives 1/255 away (120 against
    // 119 on an 8-bit target).
    const float step = c.format == qxhost::OutputFormat::Rgba32F ? 1.0f / 255 : 1.0f;
    const float tolerance = testsupport::onLlvmpipe() ? 0.0f : step * 1.001f;
    size_t first = 0;
    const auto differing = [&](const std::vector<float>& drawn) {
        size_t count = 0;
        first = drawn.size();
        for (size_t i = 0; i < drawn.size(); ++i) {
            if (drawn[i] != expected[i] && !(std::abs(drawn[i] - expected[i]) <= tolerance)) {
                if (count == 0) first = i / 4;
                ++count;
            }
        }
        return count;
    };
    const std::vector<float> actual = drawSplit(areas);
    if (testsupport::llvmpipeDrawsSeveralBoxes()) {
        EXPECT_GT(programs.boxesPerDraw, 1) << "llvmpipe draws under several boxes at once";
    }

    // Where the context cannot, each rectangle is a draw of its own, with the same pixels.
    MixVariants single(1);
    MixPrograms singlePrograms;
    ASSERT_TRUE(single.prepare(key, triangle));
    ASSERT_TRUE(single.find(key, singlePrograms));
    EXPECT_EQ(singlePrograms.boxesPerDraw, 1);
    std::swap(programs, singlePrograms);
    EXPECT_EQ(differing(drawSplit(areas)), 0u) << c.what << ": one box per draw";
    std::swap(programs, singlePrograms);
    single.release();

    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(differing(actual), 0u) << c.what << ": first differing pixel (" << first % out.width
                                     << ", " << first / out.width << ")";

    // Rectangles cut to their lower-left quarter leave window pixels to the base program, and the
    // comparison sees it; so do claimed interiors given to the wrong slot, wherever the fill
    // depends on the slot.
    WindowAreas cut = areas;
    for (int i = 0; i < cut.count; ++i) {
        for (auto* rects : {&cut.areas[i].rects, &cut.areas[i].oneWindowRects}) {
            for (PixelRect& r : *rects) {
                r.x1 = (r.x0 + r.x1) / 2;
                r.y1 = (r.y0 + r.y1) / 2;
            }
        }
    }
    EXPECT_GT(differing(drawSplit(cut)), 0u) << c.what << ": areas cut short";

    // Where another window's box reaches, the one-window program gets the neighbour rule wrong.
    int shared = 0, alone = 0;
    WindowAreas together = areas;
    for (int i = 0; i < together.count; ++i) {
        WindowArea& a = together.areas[i];
        shared += a.rectCount;
        alone += a.oneWindowCount;
        for (int k = 0; k < a.rectCount; ++k)
            a.oneWindowRects[size_t(a.oneWindowCount++)] = a.rects[size_t(k)];
        a.rectCount = 0;
    }
    EXPECT_GT(shared, 0) << "windows a few pixels apart share rectangles";
    EXPECT_GT(alone, 0) << "the others have rectangles of their own";
    EXPECT_GT(differing(drawSplit(together)), 0u)
        << c.what << ": shared rectangles drawn as one's own";

    WindowAreas unclaimed = areas;
    for (int i = 0; i < unclaimed.count; ++i) {
        unclaimed.areas[i].claimedCount = 0;
        unclaimed.areas[i].markedClaimedCount = 0;
    }
    EXPECT_GT(differing(drawSplit(unclaimed)), 0u) << c.what << ": claimed parts left undrawn";

    // The claimed parts of a window in perspective, drawn by the program for flat windows, show
    // the video mapped as if the window were flat.
    bool perspectiveClaimed = false;
    for (int i = 0; i < areas.count; ++i) {
        const WindowArea& a = areas.areas[i];
        perspectiveClaimed =
            perspectiveClaimed || (a.claimedCount > 0 && u.slots.inPerspective(a.slot));
    }
    EXPECT_EQ(perspectiveClaimed, c.followRotation && c.follow3D) << c.what;
    if (perspectiveClaimed && c.mapping != kMappingAcrossFrame) {
        std::swap(programs.claimed, programs.claimedFlat);
        EXPECT_GT(differing(drawSplit(areas)), 0u)
            << c.what << ": a window in perspective drawn flat";
        std::swap(programs.claimed, programs.claimedFlat);
    }

    if (c.numbers) {
        // The claimed parts marks reach, drawn without them, lose numbers the comparison sees.
        WindowAreas unmarked = areas;
        for (int i = 0; i < unmarked.count; ++i) {
            WindowArea& a = unmarked.areas[i];
            for (int k = 0; k < a.markedClaimedCount; ++k)
                a.claimed[size_t(a.claimedCount++)] = a.markedClaimed[size_t(k)];
            a.markedClaimedCount = 0;
        }
        EXPECT_GT(differing(drawSplit(unmarked)), 0u) << c.what << ": marks left out";
    }

    if (c.mapping != kMappingAcrossFrame) {
        WindowAreas swapped = areas;
        for (int i = 0; i < swapped.count; ++i)
            swapped.areas[i].slot = areas.areas[(i + 1) % areas.count].slot;
        EXPECT_GT(differing(drawSplit(swapped)), 0u)
            << c.what << ": interiors claimed for the wrong slot";
    }

    // The scene reaches every path: some pixels show a window's fill, which the frame colour
    // and the video's blue tell apart.
    int videoPixels = 0;
    for (size_t i = 0; i < expected.size(); i += 4)
        videoPixels +=
            std::abs(expected[i + 2] -
                     (c.format == qxhost::OutputFormat::Rgba32F ? 128.0f / 255 : 128.0f)) < 1e-3f;
    EXPECT_GT(videoPixels, c.opacity < 1 ? 0 : 1000) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CompositingIdentity,
    ::testing::Values(
        named("alpha_defaults"), named("black_key").from(kWindowFromBlack),
        named("white_key_contain_video_below")
            .from(kWindowFromWhite)
            .fitting(kFitContain)
            .outsideIs(kOutsideVideoBelow),
        named("green_key_stretch_black_outside_numbers")
            .from(kWindowFromGreen)
            .fitting(kFitStretch)
            .outsideIs(kOutsideBlack)
            .withNumbers(),
        named("contain").fitting(kFitContain), named("stretch").fitting(kFitStretch),
        named("across_frame_cover").mapped(kMappingAcrossFrame),
        named("across_frame_contain_black_outside")
            .fitting(kFitContain)
            .mapped(kMappingAcrossFrame)
            .outsideIs(kOutsideBlack),
        named("split_source_cover").mapped(kMappingSplitSource),
        named("split_source_stretch_black_key_video_below")
            .from(kWindowFromBlack)
            .fitting(kFitStretch)
            .mapped(kMappingSplitSource)
            .outsideIs(kOutsideVideoBelow),
        named("video_below").outsideIs(kOutsideVideoBelow),
        named("black_outside").outsideIs(kOutsideBlack), named("numbers").withNumbers(),
        named("heaviest_numbers_split_source_contain_video_below_opacity_0_7")
            .fitting(kFitContain)
            .mapped(kMappingSplitSource)
            .outsideIs(kOutsideVideoBelow)
            .withNumbers()
            .opacityOf(0.7f),
        named("upright_boxes_numbers").withNumbers().uprightBoxes(),
        named("flat_windows_white_key_contain_numbers")
            .from(kWindowFromWhite)
            .fitting(kFitContain)
            .withNumbers()
            .flatWindows(),
        named("eight_bit_target").eightBitTarget(),
        named("eight_bit_target_green_key_split_source_video_below_numbers_opacity_0_5")
            .from(kWindowFromGreen)
            .mapped(kMappingSplitSource)
            .outsideIs(kOutsideVideoBelow)
            .withNumbers()
            .opacityOf(0.5f)
            .eightBitTarget(),
        named("viewport_off_the_origin_641x359_video_below_numbers")
            .outsideIs(kOutsideVideoBelow)
            .withNumbers()
            .sized(641, 359)
            .at(5, 3),
        named("tall_97x211_black_key_stretch_across_frame_numbers")
            .from(kWindowFromBlack)
            .fitting(kFitStretch)
            .mapped(kMappingAcrossFrame)
            .withNumbers()
            .sized(97, 211),
        named("texels_read_directly").texelsReadDirectly(),
        named("drawn_moved").drawnMovedWithin(6),
        named("drawn_moved_numbers_contain_video_below")
            .fitting(kFitContain)
            .outsideIs(kOutsideVideoBelow)
            .withNumbers()
            .drawnMovedWithin(6),
        named("drawn_moved_upright_boxes_numbers_eight_bit_target")
            .uprightBoxes()
            .withNumbers()
            .eightBitTarget()
            .drawnMovedWithin(6),
        named("texels_read_directly_heaviest")
            .fitting(kFitContain)
            .mapped(kMappingSplitSource)
            .outsideIs(kOutsideVideoBelow)
            .withNumbers()
            .opacityOf(0.7f)
            .texelsReadDirectly(),
        named("texels_read_directly_eight_bit_target_green_key_stretch_across_frame")
            .from(kWindowFromGreen)
            .fitting(kFitStretch)
            .mapped(kMappingAcrossFrame)
            .outsideIs(kOutsideBlack)
            .eightBitTarget()
            .texelsReadDirectly(),
        named("texels_read_directly_viewport_off_the_origin_641x359_black_key_numbers")
            .from(kWindowFromBlack)
            .outsideIs(kOutsideVideoBelow)
            .withNumbers()
            .sized(641, 359)
            .at(5, 3)
            .texelsReadDirectly()),
    [](const ::testing::TestParamInfo<IdentityCase>& info) {
        return std::string(info.param.what);
    });

} // namespace
} // namespace panefill

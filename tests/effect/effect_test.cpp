/*
 * Drives a whole PaneFill instance the way a host does and checks its frames, its parameter table
 * and its frame-path sources. The fixture stacks the 256 × 256 test video as the layer below, a
 * 320 × 180 clip with one transparent hole, and a float output, then builds the effect on that
 * viewport. Each process() call rebuilds the input descriptors, binds the viewport, runs one frame
 * and waits for it to be submitted. Tests that swap in FixedPoll decide when read-backs count as
 * ready, so frameCounter() and lastConsumedFrame() can be checked frame by frame. Two plain tests
 * compare the named parameter indexes with the host table and scan the frame-path sources for
 * calls that block.
 */
#include "effect_gl_test.h"
#include "frame_pacing.h"
#include "input_texture.h"
#include "option_codes.h"
#include "output_target.h"
#include "pane_fill.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

namespace panefill {
namespace {

using test::picture;
using test::Rgba8;

// Red 51 is 51/255 = 0.2 exactly, which is the value the pixel checks below expect wherever the
// frame shows.
const Rgba8 kOpaqueFrame{51, 102, 153, 255};

// Fence answers decided by the test.
class FixedPoll : public FencePoll {
public:
    // The sync object and timeout are ignored. With the default GL_ALREADY_SIGNALED, every
    // read-back counts as ready in the frame after it was queued.
    GLenum poll(GLsync, uint64_t) override { return answer; }
    GLenum answer = GL_ALREADY_SIGNALED;
};

// A whole PaneFill instance driven the way a host drives it, on a 320 × 180 output. The frame
// clip has one window: a transparent 100 × 60 hole in the middle.
class EffectTest : public test::EffectGlTest {
protected:
    static constexpr int kW = 320;
    static constexpr int kH = 180;

    void SetUp() override {
        test::EffectGlTest::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        const std::vector<uint8_t> video = test::videoPicture();
        ASSERT_TRUE(below.create(video.data(), test::kVideoSize, test::kVideoSize, &error))
            << error;
        // The clip is created empty and filled by setClip just below, so the hole exists before
        // the first frame runs.
        ASSERT_TRUE(clip.create(nullptr, kW, kH, &error)) << error;
        ASSERT_TRUE(out.create(kW, kH, qxhost::OutputFormat::Rgba32F, &error)) << error;
        setClip([](int x, int y) { return inHole(x, y) ? Rgba8{0, 0, 0, 0} : kOpaqueFrame; });
        // The effect is built only after the three textures, and initGL gets the same viewport
        // member that process() later binds.
        effect = std::make_unique<PaneFill>();
        ASSERT_EQ(effect->initGL(&viewport), ffgl::kSuccess);
    }

    void TearDown() override {
        // SetUp can stop before the effect is made, so the pointer may be null here.
        if (effect) effect->deInitGL();
        below.release();
        clip.release();
        out.release();
    }

    // The hole spans x 110..209 and y 60..119 and is centred on the output, so pixel (160, 90)
    // always lies inside it.
    static bool inHole(int x, int y) { return x >= 110 && x < 210 && y >= 60 && y < 120; }

    void setClip(const std::function<Rgba8(int, int)>& colour) {
        clip.update(picture(kW, kH, colour).data());
    }

    // belowDesc is rebuilt on every call. clipDesc is filled only while its handle is 0, so a
    // descriptor a test sets itself is kept as it is.
    uint32_t process() {
        belowDesc = {uint32_t(below.width), uint32_t(below.height), uint32_t(below.hardwareWidth),
                     uint32_t(below.hardwareHeight), below.handle};
        if (clipDesc.Handle == 0) {
            clipDesc = {uint32_t(clip.width), uint32_t(clip.height), uint32_t(clip.hardwareWidth),
                        uint32_t(clip.hardwareHeight), clip.handle};
        }
        // Input 0 is the layer below and input 1 is the clip. The array points at member
        // descriptors, so it is valid only for this call.
        ffgl::FFGLTextureStruct* inputs[2] = {&belowDesc, &clipDesc};
        ffgl::ProcessOpenGLStruct record{2, inputs, out.framebuffer};
        // A host binds the viewport it told the instance about.
        glViewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width),
                   GLsizei(viewport.height));
        const uint32_t answer = effect->processOpenGL(&record);
        // Returns only once this frame has been handed to the GPU, so the next call or a read of
        // the output sees it.
        qxhost::waitForSubmittedFrame(qxhost::kFrameWaitMilliseconds);
        return answer;
    }

    // Only tells the instance; the new viewport is bound at the next process().
    void resize(uint32_t w, uint32_t h) {
        viewport = {0, 0, w, h};
        effect->resize(&viewport);
    }

    void set(int index, float value) {
        ASSERT_EQ(effect->setFloatParameter(uint32_t(index), value), ffgl::kSuccess);
    }

    int activeWindows() const {
        const WindowSlots& s = effect->windowSlots();
        return int(
            std::count_if(s.begin(), s.end(), [](const WindowTrack& t) { return t.active; }));
    }

    // Coverage bytes run from 0 to 255 per cell. Any non-zero byte means a read-back has been
    // copied in.
    int nonZeroCells() const {
        const auto& b = effect->coverage().bytes;
        return int(std::count_if(b.begin(), b.end(), [](uint8_t v) { return v != 0; }));
    }

    ffgl::FFGLViewportStruct viewport{0, 0, kW, kH};
    qxhost::InputTexture below;
    qxhost::InputTexture clip;
    qxhost::OutputTarget out;
    ffgl::FFGLTextureStruct belowDesc{};
    ffgl::FFGLTextureStruct clipDesc{};
    std::unique_ptr<PaneFill> effect;
};

// Frames are numbered from 1. Frame 1 resets, frame 2 skips frame 1's read-back, and frame 3 takes
// frame 2's. After three calls the counter already reads 4.
TEST_F(EffectTest, FirstCoverageGridIsHandedOnInTheThirdFrame) {
    FixedPoll signalled;
    effect->setFencePoll(&signalled);
    ASSERT_EQ(process(), ffgl::kSuccess);
    EXPECT_EQ(effect->lastConsumedFrame(), 1u) << "the first frame resets";
    ASSERT_EQ(process(), ffgl::kSuccess);
    EXPECT_EQ(effect->lastConsumedFrame(), 1u) << "frame 1's read-back is never used";
    EXPECT_EQ(nonZeroCells(), 0);
    EXPECT_EQ(activeWindows(), 0);
    ASSERT_EQ(process(), ffgl::kSuccess);
    EXPECT_EQ(effect->lastConsumedFrame(), 2u);
    // The hole is 100 × 60 pixels, cells are 1.25 × 1.25: cells 88..167 × 48..95. The clip is
    // sampled with a linear filter, which blurs the corner cells' outermost taps a little.
    const CoverageGrid& g = effect->coverage();
    for (int row = 0; row < g.height; ++row) {
        for (int col = 0; col < g.width; ++col) {
            const int b = g.bytes[row * g.width + col];
            const bool inX = col >= 88 && col < 168, inY = row >= 48 && row < 96;
            const bool corner = (col == 88 || col == 167) && (row == 48 || row == 95);
            // Each corner cell is blurred along both edges, so it is the only place a value
            // strictly between 200 and 255 is accepted. Inner and edge cells must be exact.
            if (corner) {
                EXPECT_TRUE(b > 200 && b < 255)
                    << "corner cell (" << col << ", " << row << "): " << b;
            } else if (inX && inY) {
                ASSERT_EQ(b, 255) << "cell (" << col << ", " << row << ")";
            } else {
                ASSERT_EQ(b, 0) << "cell (" << col << ", " << row << ")";
            }
        }
    }
    EXPECT_EQ(activeWindows(), 1);
    EXPECT_EQ(effect->frameCounter(), 4u);
}

TEST_F(EffectTest, WithRealFencesTheWindowIsFoundWithinAFewFrames) {
    // Real fences, so the number of frames depends on the driver. The loop stops at the first
    // frame that finds the window, after at most six.
    for (int i = 0; i < 6 && activeWindows() == 0; ++i) {
        ASSERT_EQ(process(), ffgl::kSuccess);
        glFlush(); // between host frames, as a host's swap would
    }
    ASSERT_EQ(activeWindows(), 1);
    ASSERT_EQ(process(), ffgl::kSuccess);
    const std::vector<float> px = out.readRgba32F();
    // Row 90, column 160, four floats per pixel. This is the centre of the hole.
    const float* centre = &px[(90 * kW + 160) * 4];
    EXPECT_TRUE(test::showsVideo(centre)) << "the hole shows the video below";
    // Pixel (10, 10) lies in the opaque frame, so it keeps red 0.2 and alpha 1.
    const float* frame = &px[(10 * kW + 10) * 4];
    EXPECT_NEAR(frame[0], 0.2f, 1e-3f);
    EXPECT_NEAR(frame[3], 1.0f, 1e-3f);
}

TEST_F(EffectTest, NoReadBackIsUsedWhileTheFencesHaveNotSignalled) {
    FixedPoll late;
    late.answer = GL_TIMEOUT_EXPIRED;
    effect->setFencePoll(&late);
    set(PaneFill::kOutside, kOutsideBlack);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(process(), ffgl::kSuccess);
    // Still 1, the reset frame. No later read-back was ever taken while every poll reported a
    // timeout.
    EXPECT_EQ(effect->lastConsumedFrame(), 1u);
    EXPECT_EQ(nonZeroCells(), 0) << "nothing copied while no fence has signalled";
    EXPECT_EQ(activeWindows(), 0);
    // The frame is still drawn: the window no read-back has brought is found in the frame
    // itself, and filled.
    std::vector<float> px = out.readRgba32F();
    EXPECT_TRUE(test::showsVideo(&px[(90 * kW + 160) * 4]));

    late.answer = GL_ALREADY_SIGNALED;
    // The seventh call finds frame 6's fence signalled and takes that read-back.
    ASSERT_EQ(process(), ffgl::kSuccess);
    EXPECT_EQ(effect->lastConsumedFrame(), 6u) << "the previous frame's read-back";
    EXPECT_EQ(activeWindows(), 1);
}

// High Detail changes the grid from 256 × 144 to 480 × 270, since 480 × 180 / 320 = 270. A grid
// change resets the slots and the coverage.
TEST_F(EffectTest, HighDetailResetsTheAnalysis) {
    FixedPoll signalled;
    effect->setFencePoll(&signalled);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(process(), ffgl::kSuccess);
    ASSERT_EQ(activeWindows(), 1);
    EXPECT_EQ(effect->analysisGrid().gridW, 256);

    set(PaneFill::kHighDetail, 1);
    // Read before the call, so this is the number of the frame that does the reset. That frame's
    // own read-back is skipped, and the one after it is used.
    const uint64_t resetFrame = effect->frameCounter();
    ASSERT_EQ(process(), ffgl::kSuccess);
    EXPECT_EQ(effect->analysisGrid().gridW, 480);
    EXPECT_EQ(effect->analysisGrid().gridH, 270);
    EXPECT_EQ(effect->lastConsumedFrame(), resetFrame);
    EXPECT_EQ(activeWindows(), 0) << "slots emptied";
    EXPECT_EQ(effect->coverage().bytes.size(), 480u * 270u);
    EXPECT_EQ(nonZeroCells(), 0);
    ASSERT_EQ(process(), ffgl::kSuccess);
    EXPECT_EQ(effect->lastConsumedFrame(), resetFrame) << "the reset frame's read-back is dropped";
    ASSERT_EQ(process(), ffgl::kSuccess);
    EXPECT_EQ(effect->lastConsumedFrame(), resetFrame + 1);
    EXPECT_EQ(activeWindows(), 1);
}

// 640 × 360 keeps the 256 × 144 grid, but outW changes from 320 to 640. That alone must reset the
// analysis.
TEST_F(EffectTest, ViewportChangeResetsEvenWithTheSameGrid) {
    FixedPoll signalled;
    effect->setFencePoll(&signalled);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(process(), ffgl::kSuccess);
    ASSERT_EQ(activeWindows(), 1);
    const AnalysisGrid before = effect->analysisGrid();

    resize(640, 360);
    const uint64_t resetFrame = effect->frameCounter();
    ASSERT_EQ(process(), ffgl::kSuccess);
    const AnalysisGrid after = effect->analysisGrid();
    EXPECT_EQ(after.gridW, before.gridW);
    EXPECT_EQ(after.gridH, before.gridH);
    EXPECT_EQ(after.outW, 640);
    EXPECT_EQ(effect->lastConsumedFrame(), resetFrame);
    EXPECT_EQ(activeWindows(), 0);
}

// Each case changes the viewport or the detail, so each call resets. For 1080 × 1920 in high
// detail, 480 × 1920 / 1080 = 853.3 gives 853 rows. For 2560 × 10, 256 × 10 / 2560 = 1 is raised
// to 9 rows. An empty viewport counts as 1 × 1, which gives a square 256 × 256 grid.
TEST_F(EffectTest, GridSizeFollowsTheViewport) {
    struct Case {
        uint32_t w, h;
        bool highDetail;
        int gridW, gridH, outW, outH;
    };
    const Case cases[] = {{1920, 1080, false, 256, 144, 1920, 1080},
                          {1080, 1920, true, 480, 853, 1080, 1920},
                          {2560, 10, false, 256, 9, 2560, 10},
                          {0, 0, false, 256, 256, 1, 1}};
    for (const Case& c : cases) {
        resize(c.w, c.h);
        set(PaneFill::kHighDetail, c.highDetail ? 1.0f : 0.0f);
        ASSERT_EQ(process(), ffgl::kSuccess);
        const AnalysisGrid g = effect->analysisGrid();
        EXPECT_EQ(g.gridW, c.gridW) << c.w << " x " << c.h;
        EXPECT_EQ(g.gridH, c.gridH) << c.w << " x " << c.h;
        EXPECT_EQ(g.outW, c.outW) << c.w << " x " << c.h;
        EXPECT_EQ(g.outH, c.outH) << c.w << " x " << c.h;
    }
}

// With opacity 0 the output must equal the video below, stretched over 320 × 180. At x = 160, u =
// 160.5 / 320 = 0.5016, which gives red (128.4 - 0.5) / 255 = 0.5016.
TEST_F(EffectTest, OpacityZeroLeavesTheLayersBelow) {
    set(PaneFill::kOpacity, 0);
    ASSERT_EQ(process(), ffgl::kSuccess);
    const std::vector<float> px = out.readRgba32F();
    // The layers below, sampled at the output pixel: red = clamp(256u - 0.5) / 255.
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{160, 90}, std::pair{300, 170}}) {
        const float* p = &px[(y * kW + x) * 4];
        const float u = (x + 0.5f) / kW, v = (y + 0.5f) / kH;
        EXPECT_NEAR(p[0], (256 * u - 0.5f) / 255, 2.0f / 255) << x << ", " << y;
        EXPECT_NEAR(p[1], (256 * v - 0.5f) / 255, 2.0f / 255) << x << ", " << y;
        EXPECT_NEAR(p[3], 1, 1e-3f);
    }
}

// With hardware width and height 0, the used size is taken as the whole texture. The top-right
// pixel (319, 179) then samples opaque frame, red 0.2, and not the hole or outside the texture.
TEST_F(EffectTest, ZeroHardwareSizeSamplesTheWholeTexture) {
    // A host that reports no hardware size: the used part counts as the whole texture.
    clipDesc = {uint32_t(kW), uint32_t(kH), 0, 0, clip.handle};
    ASSERT_EQ(process(), ffgl::kSuccess);
    const std::vector<float> px = out.readRgba32F();
    const float* corner = &px[((kH - 1) * kW + kW - 1) * 4];
    EXPECT_NEAR(corner[0], 0.2f, 1e-3f);
    EXPECT_NEAR(corner[3], 1.0f, 1e-3f);
}

// The instance is built again with a 0 × 0 viewport. Four frames go through the reset and the
// read-back path, and the grid reports a 1 × 1 output.
TEST_F(EffectTest, EmptyViewportRendersAsOnePixel) {
    effect->deInitGL();
    viewport = {0, 0, 0, 0};
    ASSERT_EQ(effect->initGL(&viewport), ffgl::kSuccess);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(process(), ffgl::kSuccess);
    EXPECT_EQ(effect->analysisGrid().outW, 1);
    EXPECT_EQ(effect->analysisGrid().outH, 1);
}

TEST_F(EffectTest, ReleaseAndRebuild) {
    FixedPoll signalled;
    effect->setFencePoll(&signalled);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(process(), ffgl::kSuccess);
    ASSERT_EQ(effect->deInitGL(), ffgl::kSuccess);
    // A gridW of 0 matches no real grid, so the next frame must take the reset path.
    EXPECT_EQ(effect->analysisGrid().gridW, 0) << "released: the next frame must reset";
    ASSERT_EQ(effect->initGL(&viewport), ffgl::kSuccess);
    const uint64_t resetFrame = effect->frameCounter();
    ASSERT_EQ(process(), ffgl::kSuccess);
    EXPECT_EQ(effect->lastConsumedFrame(), resetFrame);
    ASSERT_EQ(process(), ffgl::kSuccess);
    ASSERT_EQ(process(), ffgl::kSuccess);
    EXPECT_EQ(effect->lastConsumedFrame(), resetFrame + 1);
    EXPECT_EQ(activeWindows(), 1);
}

// Sets every parameter to each extreme, including the booleans and the per-slot ones, and then
// runs each window mode. Extra holes in black, green and white give every mode something to find.
// Three frames per mode let a read-back be taken.
TEST_F(EffectTest, ExtremeParametersNeverProduceNaN) {
    FixedPoll signalled;
    effect->setFencePoll(&signalled);
    set(PaneFill::kShowNumbers, 1);
    // Holes of several kinds, so that windows are found in every mode.
    setClip([](int x, int y) {
        if (inHole(x, y)) return Rgba8{0, 0, 0, 0};
        if (x >= 20 && x < 80 && y >= 20 && y < 70) return Rgba8{0, 0, 0, 255};
        if (x >= 240 && x < 300 && y >= 20 && y < 70) return Rgba8{0, 255, 0, 255};
        if (x >= 240 && x < 300 && y >= 110 && y < 160) return Rgba8{255, 255, 255, 255};
        return kOpaqueFrame;
    });
    // Close to the float maximum of about 3.4e38, so sums or products of two such values overflow
    // to infinity.
    const float big = 3.0e38f;
    const float extremes[] = {big, -big, 0, 1e-30f, -1, 0.5f};
    for (const float v : extremes) {
        for (int index = 0; index < int(effect->paramCount()); ++index) {
            // "Window From" and the booleans cycle through their meanings; the rest get v.
            if (index == PaneFill::kWindowFrom) continue;
            set(index, v);
        }
        for (int mode = kWindowFromAlpha; mode <= kWindowFromGreen; ++mode) {
            set(PaneFill::kWindowFrom, float(mode));
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(process(), ffgl::kSuccess);
            const std::vector<float> px = out.readRgba32F();
            const long bad =
                std::count_if(px.begin(), px.end(), [](float p) { return !std::isfinite(p); });
            EXPECT_EQ(bad, 0) << "every parameter " << v << ", window mode " << mode;
        }
    }
    // The setter rejects NaN, so only finite values and infinities are tested above.
    EXPECT_NE(effect->setFloatParameter(PaneFill::kThreshold, std::nanf("")), ffgl::kSuccess)
        << "the host cannot send NaN at all";
}

// The names the code and the tests use for parameter indexes and option codes, against the
// table the host reads.
TEST(EffectParameters, NamedIndexesAndOptionCodesAreTheHostTable) {
    // A const instance with no GL context: the table can be read before initGL.
    const PaneFill effect;
    const std::pair<int, const char*> named[] = {
        {PaneFill::kOpacity, "Opacity"},
        {PaneFill::kWindowFrom, "Window From"},
        {PaneFill::kThreshold, "Threshold"},
        {PaneFill::kMinArea, "Min Area"},
        {PaneFill::kHighDetail, "High Detail"},
        {PaneFill::kStability, "Stability"},
        {PaneFill::kFollowRotation, "Follow Rotation"},
        {PaneFill::kFollow3D, "3D Follow"},
        {PaneFill::kEdgeWindows, "Edge Windows"},
        {PaneFill::kResetIds, "Reset IDs"},
        {PaneFill::kShowNumbers, "Show Numbers"},
        {PaneFill::kFit, "Fit"},
        {PaneFill::kMapping, "Mapping"},
        {PaneFill::kOutside, "Outside"},
        {PaneFill::kAllScale, "All Scale"},
        {PaneFill::kSplitColumns, "Split Columns"},
        {PaneFill::kSplitRows, "Split Rows"},
    };
    // Returns "(none)" when param() gives null, so an index outside the table fails with a
    // readable message.
    const auto nameAt = [&effect](int index) {
        const auto* p = effect.param(uint32_t(index));
        return p ? p->name : std::string("(none)");
    };
    for (const auto& [index, name] : named)
        EXPECT_EQ(nameAt(index), name) << "index " << index;
    for (int s = 0; s < kWindowSlots; ++s) {
        const std::string frame = "Frame " + std::to_string(s + 1);
        EXPECT_EQ(nameAt(PaneFill::frameParam(s, PaneFill::kFrameScale)), frame + " Scale");
        EXPECT_EQ(nameAt(PaneFill::frameParam(s, PaneFill::kFrameX)), frame + " X");
        EXPECT_EQ(nameAt(PaneFill::frameParam(s, PaneFill::kFrameY)), frame + " Y");
        EXPECT_EQ(nameAt(PaneFill::frameParam(s, PaneFill::kFrameSource)), frame + " Source");
    }
    // The table must end exactly at the index a further slot's Scale would take, so nothing
    // follows the last slot's group.
    EXPECT_EQ(effect.paramCount(),
              uint32_t(PaneFill::frameParam(kWindowSlots, PaneFill::kFrameScale)));

    struct Option {
        int index;
        int code;
        const char* label;
    };
    const Option options[] = {
        {PaneFill::kWindowFrom, kWindowFromAlpha, "Alpha"},
        {PaneFill::kWindowFrom, kWindowFromBlack, "Black"},
        {PaneFill::kWindowFrom, kWindowFromWhite, "White"},
        {PaneFill::kWindowFrom, kWindowFromGreen, "Green"},
        {PaneFill::kFit, kFitCover, "Cover"},
        {PaneFill::kFit, kFitContain, "Contain"},
        {PaneFill::kFit, kFitStretch, "Stretch"},
        {PaneFill::kMapping, kMappingEachWindow, "Each Window"},
        {PaneFill::kMapping, kMappingAcrossFrame, "Across Frame"},
        {PaneFill::kMapping, kMappingSplitSource, "Split Source"},
        {PaneFill::kOutside, kOutsideTransparent, "Transparent"},
        {PaneFill::kOutside, kOutsideVideoBelow, "Video Below"},
        {PaneFill::kOutside, kOutsideBlack, "Black"},
    };
    // Counts the options listed for each index. The loop at the end then finds any element of a
    // table that this list does not name.
    std::map<int, size_t> listed;
    for (const Option& o : options) {
        ++listed[o.index];
        // An option code is both its element's position and that element's value, so a host's
        // float maps straight back to a code.
        const auto& elements = effect.param(uint32_t(o.index))->elements;
        ASSERT_LT(size_t(o.code), elements.size()) << o.label;
        EXPECT_EQ(elements[size_t(o.code)].name, o.label);
        EXPECT_EQ(elements[size_t(o.code)].value, float(o.code)) << o.label;
    }
    for (const auto& [index, count] : listed)
        EXPECT_EQ(effect.param(uint32_t(index))->elements.size(), count) << nameAt(index);
}

// The frame path never waits for the GPU: no finish, no read into client memory, and fences are
// only polled with a timeout of 0.
TEST(EffectSource, FramePathHasNoBlockingCalls) {
    std::vector<std::string> files;
    // The build passes the frame-path sources as one string of paths separated by '|'.
    std::stringstream list(PANEFILL_FRAME_PATH_SOURCES);
    // The first draws and the check of several scissor boxes per draw wait for the driver on
    // purpose: they run at instantiation only, where a host expects a pause.
    const std::regex instantiationOnly(R"(/(first_draw|scissor_boxes)\.cpp$)");
    for (std::string path; std::getline(list, path, '|');) {
        if (!std::regex_search(path, instantiationOnly)) files.push_back(path);
    }
    // Stops the test from passing with nothing checked when the list is empty or cut short.
    ASSERT_GT(files.size(), 20u) << PANEFILL_FRAME_PATH_SOURCES;
    const std::regex forbidden(
        R"(\b(glFinish|glGetTexImage|glReadnPixels|glGetBufferSubData|glMapBuffer)\s*\()");
    // [^;]* lets the arguments contain nested parentheses. The capture runs to the last ')' before
    // the ';'.
    const std::regex readPixels(R"(glReadPixels\s*\(([^;]*)\);)");
    const std::regex waitSync(R"(glClientWaitSync\s*\(([^;]*)\))");
    for (const std::string& name : files) {
        std::ifstream in(name);
        ASSERT_TRUE(in) << name;
        std::stringstream text;
        text << in.rdbuf();
        const std::string src = text.str();
        EXPECT_FALSE(std::regex_search(src, forbidden)) << name;
        for (auto it = std::sregex_iterator(src.begin(), src.end(), readPixels);
             it != std::sregex_iterator(); ++it) {
            const std::string args = (*it)[1];
            // A null last argument is offset 0 into the bound pack buffer, so the read is queued
            // on the GPU and does not copy to client memory.
            EXPECT_TRUE(std::regex_search(args, std::regex(R"(,\s*nullptr\s*$)")))
                << name << ": glReadPixels(" << args << ") must read into the bound pack buffer";
        }
        for (auto it = std::sregex_iterator(src.begin(), src.end(), waitSync);
             it != std::sregex_iterator(); ++it) {
            const std::string args = (*it)[1];
            // The last two arguments are the flags and the timeout. Both 0 means the call only
            // polls and returns at once.
            EXPECT_TRUE(std::regex_search(args, std::regex(R"(,\s*0\s*,\s*0\s*$)")))
                << name << ": glClientWaitSync(" << args << ") must not wait";
        }
    }
}

} // namespace
} // namespace panefill

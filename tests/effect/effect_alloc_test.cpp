// Steady frames of the effect allocate no heap memory on the render thread. The test replaces
// the global operator new (allocation_counter.cpp), so it has an executable of its own.
#include "allocation_counter.h"
#include "effect_gl_test.h"
#include "frame_pacing.h"
#include "input_texture.h"
#include "output_target.h"
#include "pane_fill.h"

#include <cmath>

namespace panefill {
namespace {

using test::Rgba8;

class EffectAllocation : public test::EffectGlTest {};

TEST_F(EffectAllocation, SteadyFramesAllocateNothing) {
    constexpr int kW = 640, kH = 360;
    std::string error;
    qxhost::InputTexture below, clip;
    qxhost::OutputTarget out;
    const std::vector<uint8_t> video = test::videoPicture();
    ASSERT_TRUE(below.create(video.data(), test::kVideoSize, test::kVideoSize, &error)) << error;
    // Twelve windows in a 4 × 3 arrangement, the middle ones turned a little.
    const std::vector<uint8_t> frame = test::picture(kW, kH, [](int x, int y) {
        const int col = x / 160, row = y / 120;
        const double cx = col * 160 + 80, cy = row * 120 + 60;
        const double a = (col + row) * 0.1;
        const double u = std::cos(a) * (x - cx) + std::sin(a) * (y - cy);
        const double v = -std::sin(a) * (x - cx) + std::cos(a) * (y - cy);
        const bool hole = std::abs(u) < 50 && std::abs(v) < 32;
        return hole ? Rgba8{0, 0, 0, 0} : Rgba8{51, 102, 153, 255};
    });
    ASSERT_TRUE(clip.create(frame.data(), kW, kH, &error)) << error;
    ASSERT_TRUE(out.create(kW, kH, qxhost::OutputFormat::Rgba8, &error)) << error;

    PaneFill effect;
    const ffgl::FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(effect.initGL(&viewport), ffgl::kSuccess);
    // Every path of the compositing pass.
    effect.setFloatParameter(PaneFill::kShowNumbers, 1);
    ffgl::FFGLTextureStruct belowDesc{uint32_t(below.width), uint32_t(below.height),
                                      uint32_t(below.hardwareWidth), uint32_t(below.hardwareHeight),
                                      below.handle};
    ffgl::FFGLTextureStruct clipDesc{kW, kH, kW, kH, clip.handle};
    ffgl::FFGLTextureStruct* inputs[2] = {&belowDesc, &clipDesc};
    const ffgl::ProcessOpenGLStruct record{2, inputs, out.framebuffer};

    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(effect.processOpenGL(&record), ffgl::kSuccess);
        qxhost::waitForSubmittedFrame(qxhost::kFrameWaitMilliseconds);
    }
    const WindowSlots& slots = effect.windowSlots();
    const long active =
        std::count_if(slots.begin(), slots.end(), [](const WindowTrack& t) { return t.active; });
    ASSERT_EQ(active, 12) << "the scene must keep all twelve slots busy";

    // The render thread's allocations only: the framework's background worker scans files on
    // threads of its own.
    testsupport::countAllocationsOnThisThread(true);
    const long probe = testsupport::allocationCount();
    ::operator delete(::operator new(16)); // a direct call, which the compiler may not elide
    ASSERT_EQ(testsupport::allocationCount() - probe, 1)
        << "the counter sees this thread's allocations";
    const long before = testsupport::allocationCount();
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(effect.processOpenGL(&record), ffgl::kSuccess);
        qxhost::waitForSubmittedFrame(qxhost::kFrameWaitMilliseconds);
    }
    testsupport::countAllocationsOnThisThread(false);
    const long during = testsupport::allocationCount() - before;
    EXPECT_EQ(during, 0) << "allocations in 30 steady frames";
    EXPECT_GT(effect.lastConsumedFrame(), 40u) << "read-backs kept being collected";

    effect.deInitGL();
    below.release();
    clip.release();
    out.release();
}

} // namespace
} // namespace panefill

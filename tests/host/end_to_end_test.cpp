// Frames through the real module on a real GL context, read back and looked at.
#include "gl_state_check.h"
#include "host_gl.h"
#include "module_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using hosttest::ModuleInstance;
using hosttest::Picture;

// Coverage is read back asynchronously and windows appear a few frames after the clip shows
// them; this many frames is far more than that.
constexpr int kSettleFrames = 12;

// Colour channels compared with this much slack: the module samples with linear filtering and
// blends in floating point before the 8-bit store.
constexpr int kChannelSlack = 3;

struct Rgba {
    int r, g, b, a;
};

Rgba pixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y) {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult near(const Rgba& got, const Rgba& want) {
    const int d[4] = {got.r - want.r, got.g - want.g, got.b - want.b, got.a - want.a};
    for (int v : d) {
        if (std::abs(v) > kChannelSlack) {
            return ::testing::AssertionFailure()
                   << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a
                   << "), want (" << want.r << "," << want.g << "," << want.b << "," << want.a
                   << ") within " << kChannelSlack;
        }
    }
    return ::testing::AssertionSuccess();
}

class EndToEnd : public ModuleInstance {
protected:
    void SetUp() override {
        ModuleInstance::SetUp();
        if (HasFatalFailure()) return;
        video = hosttest::upload(hosttest::solidPicture(kWidth, kHeight, 220, 30, 10, 255));
        clip = hosttest::upload(hosttest::frameWithHole(kWidth, kHeight, 40, 24, 120, 72));
    }
    void TearDown() override {
        video.release();
        clip.release();
        ModuleInstance::TearDown();
    }

    void runFrames(int count) {
        for (int i = 0; i < count; ++i) {
            std::string error;
            ASSERT_TRUE(instance->process({&video, &clip}, &error))
                << "frame " << i << ": " << error;
        }
    }

    qxhost::InputTexture video;
    qxhost::InputTexture clip;
};

// The video shows through the see-through window, the opaque frame stays on top.
TEST_F(EndToEnd, VideoFillsTheWindowAndFrameStaysOnTop) {
    runFrames(kSettleFrames);
    const std::vector<uint8_t> out = instance->readRgba8();
    ASSERT_EQ(out.size(), static_cast<size_t>(kWidth) * kHeight * 4);
    EXPECT_TRUE(near(pixelAt(out, kWidth, 80, 48), {220, 30, 10, 255})) << "window centre";
    EXPECT_TRUE(near(pixelAt(out, kWidth, 10, 10), {255, 255, 255, 255})) << "frame corner";
    EXPECT_TRUE(near(pixelAt(out, kWidth, 150, 90), {255, 255, 255, 255})) << "frame corner";
}

// The "Black" choice of "Outside" paints unclaimed see-through parts black; without any window
// in the clip (an all-transparent clip touches the border and is dropped) everything is black.
TEST_F(EndToEnd, OutsideBlackFillsUnclaimedTransparency) {
    std::string error;
    ASSERT_TRUE(instance->assign("Outside=Black", &error)) << error;
    qxhost::InputTexture empty =
        hosttest::upload(hosttest::solidPicture(kWidth, kHeight, 0, 0, 0, 0));
    for (int i = 0; i < kSettleFrames; ++i) {
        ASSERT_TRUE(instance->process({&video, &empty}, &error)) << error;
    }
    const std::vector<uint8_t> out = instance->readRgba8();
    EXPECT_TRUE(near(pixelAt(out, kWidth, 80, 48), {0, 0, 0, 255}));
    EXPECT_TRUE(near(pixelAt(out, kWidth, 3, 3), {0, 0, 0, 255}));
    empty.release();
}

TEST_F(EndToEnd, SingleInputFailsAndDrawsNothing) {
    instance->target().clear(0.0f, 0.0f, 1.0f, 1.0f);
    std::string error;
    EXPECT_FALSE(instance->process({&video}, &error));
    EXPECT_FALSE(instance->process({&video, nullptr}, &error));
    EXPECT_FALSE(instance->process({}, &error));
    const std::vector<uint8_t> out = instance->readRgba8();
    for (int y = 0; y < kHeight; y += 7) {
        for (int x = 0; x < kWidth; x += 7) {
            ASSERT_TRUE(near(pixelAt(out, kWidth, x, y), {0, 0, 255, 255}))
                << "pixel " << x << "," << y;
        }
    }
}

// Every instantiate, process and de-instantiate hands the context back in the state hosts
// expect, with the host's framebuffer and viewport.
TEST_F(EndToEnd, LeavesGlStateAsHostsExpect) {
    auto report = [](const std::vector<std::string>& differences) {
        std::string text;
        for (const std::string& d : differences)
            text += "\n  " + d;
        return text;
    };
    runFrames(3);
    qxhost::ExpectedHostState afterProcess;
    afterProcess.framebuffer = instance->target().framebuffer;
    afterProcess.viewport[2] = kWidth;
    afterProcess.viewport[3] = kHeight;
    const std::vector<std::string> process = qxhost::glStateDifferences(afterProcess);
    EXPECT_TRUE(process.empty()) << "after process:" << report(process);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 33, 17);
    qxhost::ExpectedHostState idle;
    idle.viewport[2] = 33;
    idle.viewport[3] = 17;
    std::string error;
    auto second = qxhost::Instance::create(*module, 64, 48, &error);
    ASSERT_TRUE(second) << error;
    glViewport(0, 0, 33, 17);
    // create() leaves its own target unbound; what remains is the module's doing.
    const std::vector<std::string> instantiate = qxhost::glStateDifferences(idle);
    EXPECT_TRUE(instantiate.empty()) << "after instantiate:" << report(instantiate);

    second.reset();
    const std::vector<std::string> deinstantiate = qxhost::glStateDifferences(idle);
    EXPECT_TRUE(deinstantiate.empty()) << "after de-instantiate:" << report(deinstantiate);
}

TEST_F(EndToEnd, TimeBeatAndResize) {
    EXPECT_EQ(instance->setTime(12.5), ffgl::kSuccess);
    EXPECT_EQ(instance->setBeat(128.0f, 0.25f), ffgl::kSuccess);
    std::string error;
    const int w = 96, h = 64;
    ASSERT_TRUE(instance->resize(w, h, &error)) << error;
    qxhost::InputTexture smallVideo =
        hosttest::upload(hosttest::solidPicture(w, h, 10, 200, 40, 255));
    qxhost::InputTexture smallClip =
        hosttest::upload(hosttest::frameWithHole(w, h, 24, 16, 72, 48));
    for (int i = 0; i < kSettleFrames; ++i) {
        ASSERT_TRUE(instance->process({&smallVideo, &smallClip}, &error)) << error;
    }
    const std::vector<uint8_t> out = instance->readRgba8();
    ASSERT_EQ(out.size(), static_cast<size_t>(w) * h * 4);
    EXPECT_TRUE(near(pixelAt(out, w, 48, 32), {10, 200, 40, 255})) << "window centre";
    EXPECT_TRUE(near(pixelAt(out, w, 4, 4), {255, 255, 255, 255})) << "frame";
    smallVideo.release();
    smallClip.release();
}

// A host that grows its output without sending 23 binds the bigger viewport: the picture fills it
// and the viewport is handed back as the host had it.
TEST_F(EndToEnd, SizeChangedWithoutTellingTheModule) {
    std::string error;
    for (int i = 0; i < kSettleFrames; ++i)
        ASSERT_TRUE(instance->process({&video, &clip}, &error)) << error;
    const int w = 2 * kWidth, h = 2 * kHeight;
    ASSERT_TRUE(instance->resizeWithoutTelling(w, h, &error)) << error;
    qxhost::InputTexture bigVideo =
        hosttest::upload(hosttest::solidPicture(w, h, 10, 200, 40, 255));
    qxhost::InputTexture bigClip =
        hosttest::upload(hosttest::frameWithHole(w, h, 200, 120, 280, 170));
    for (int i = 0; i < kSettleFrames; ++i) {
        ASSERT_TRUE(instance->process({&bigVideo, &bigClip}, &error)) << error;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_TRUE(viewport[0] == 0 && viewport[1] == 0 && viewport[2] == w && viewport[3] == h)
            << "frame " << i << ": viewport handed back as " << viewport[0] << "," << viewport[1]
            << " " << viewport[2] << "x" << viewport[3];
    }
    const std::vector<uint8_t> out = instance->readRgba8();
    EXPECT_TRUE(near(pixelAt(out, w, 240, 145), {10, 200, 40, 255})) << "window centre";
    for (const auto& [x, y] : {std::pair{w - 4, h - 4}, {w - 4, 4}, {4, h - 4}, {100, 60}}) {
        EXPECT_TRUE(near(pixelAt(out, w, x, y), {255, 255, 255, 255}))
            << "frame at " << x << "," << y;
    }
    bigVideo.release();
    bigClip.release();
}

// Inputs whose picture is smaller than the texture: the module must sample only the picture.
// A green band fills the unused texels; none of it may reach the output.
TEST_F(EndToEnd, HardwareSizeLargerThanPicture) {
    Picture padded = hosttest::solidPicture(256, 128, 0, 255, 0, 255);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = padded.at(x, y);
            p[0] = 220, p[1] = 30, p[2] = 10, p[3] = 255;
        }
    }
    // The clip's unused texels are opaque blue: sampled by mistake, they would tint the frame.
    const Picture hole = hosttest::frameWithHole(kWidth, kHeight, 40, 24, 120, 72);
    Picture paddedClip = hosttest::solidPicture(256, 128, 0, 0, 255, 255);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 4; ++c)
                paddedClip.at(x, y)[c] = hole.at(x, y)[c];
        }
    }
    // Upload the whole hardware-sized textures, bands included, then describe only the picture.
    std::string error;
    qxhost::InputTexture wholeVideo, wholeClip;
    ASSERT_TRUE(wholeVideo.create(padded.rgba.data(), 256, 128, &error)) << error;
    ASSERT_TRUE(wholeClip.create(paddedClip.rgba.data(), 256, 128, &error)) << error;
    for (qxhost::InputTexture* t : {&wholeVideo, &wholeClip}) {
        t->width = kWidth;
        t->height = kHeight;
    }
    for (int i = 0; i < kSettleFrames; ++i) {
        ASSERT_TRUE(instance->process({&wholeVideo, &wholeClip}, &error)) << error;
    }
    const std::vector<uint8_t> out = instance->readRgba8();
    for (int y = 26; y < 70; y += 3) {
        for (int x = 42; x < 118; x += 3) {
            ASSERT_TRUE(near(pixelAt(out, kWidth, x, y), {220, 30, 10, 255}))
                << "window pixel " << x << "," << y;
        }
    }
    for (int y = 0; y < kHeight; y += 5) {
        for (int x : {0, 2, kWidth - 3, kWidth - 1}) {
            ASSERT_TRUE(near(pixelAt(out, kWidth, x, y), {255, 255, 255, 255}))
                << "frame pixel " << x << "," << y;
        }
    }
    wholeVideo.release();
    wholeClip.release();
}

// Hosts call with their own leftovers: a GL error still pending and textures bound on the
// first units. The module must neither fail on the old error nor draw with the wrong textures.
TEST_F(EndToEnd, ToleratesHostLeftovers) {
    qxhost::InputTexture stray = hosttest::upload(hosttest::solidPicture(8, 8, 0, 0, 255, 255));
    std::string error;
    for (int i = 0; i < kSettleFrames; ++i) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, stray.handle);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, stray.handle);
        glEnable(GL_INVALID_ENUM); // leaves GL_INVALID_ENUM pending
        ASSERT_TRUE(instance->process({&video, &clip}, &error)) << "frame " << i << ": " << error;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    const std::vector<uint8_t> out = instance->readRgba8();
    EXPECT_TRUE(near(pixelAt(out, kWidth, 80, 48), {220, 30, 10, 255})) << "window centre";
    EXPECT_TRUE(near(pixelAt(out, kWidth, 10, 10), {255, 255, 255, 255})) << "frame corner";
    stray.release();
}

// Two instances of one module keep their own parameters and tracking: the same inputs with
// different settings give each its own picture, in any interleaving of their frames.
TEST_F(EndToEnd, InstancesAreIndependent) {
    std::string error;
    auto other = qxhost::Instance::create(*module, kWidth, kHeight, &error);
    ASSERT_TRUE(other) << error;
    ASSERT_TRUE(other->assign("Opacity=0", &error)) << error;
    qxhost::InputTexture below =
        hosttest::upload(hosttest::solidPicture(kWidth, kHeight, 10, 200, 40, 255));
    for (int i = 0; i < kSettleFrames; ++i) {
        ASSERT_TRUE(instance->process({&video, &clip}, &error)) << error;
        ASSERT_TRUE(other->process({&below, &clip}, &error)) << error;
    }
    // Opacity 0 shows only the layers below.
    const std::vector<uint8_t> mine = instance->readRgba8();
    const std::vector<uint8_t> theirs = other->readRgba8();
    EXPECT_TRUE(near(pixelAt(mine, kWidth, 80, 48), {220, 30, 10, 255})) << "first, window";
    EXPECT_TRUE(near(pixelAt(mine, kWidth, 10, 10), {255, 255, 255, 255})) << "first, frame";
    EXPECT_TRUE(near(pixelAt(theirs, kWidth, 80, 48), {10, 200, 40, 255})) << "second, window";
    EXPECT_TRUE(near(pixelAt(theirs, kWidth, 10, 10), {10, 200, 40, 255})) << "second, frame";
    EXPECT_EQ(instance->param(0), 1.0f);
    EXPECT_EQ(other->param(0), 0.0f);
    other.reset();
    below.release();
}

} // namespace

// The frame's life through plugMain on a real context: instantiation with defaults, the frame
// clock, input checks, the host target and the state handed back to the host.
#include "module_gl_test.h"
#include "plug_main_call.h"
#include "test_plugin.h"

#include <chrono>
#include <thread>

using namespace ffgl;
using namespace kittest;

namespace {

class FrameGL : public testsupport::ModuleGlTest {
protected:
    void SetUp() override {
        ModuleGlTest::SetUp();
        if (HasFatalFailure()) return;
        TestPlugin::failEffectInit = false;
        FFGLViewportStruct viewport{2, 3, 64, 32};
        instance = callPointer(kInstantiateGL, pointerInput(&viewport));
        ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{kFail});
        ASSERT_NE(instance, nullptr);
        plugin = static_cast<TestPlugin*>(static_cast<CFFGLPlugin*>(instance));

        glGenTextures(1, &input);
        glBindTexture(GL_TEXTURE_2D, input);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &hostFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
        glGenTextures(1, &hostColour);
        glBindTexture(GL_TEXTURE_2D, hostColour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 70, 40, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, hostColour, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        texture = FFGLTextureStruct{4, 4, 4, 4, input};
    }

    void TearDown() override {
        if (instance) {
            EXPECT_EQ(callNumber(kDeinstantiateGL, 0u, instance), kSuccess);
        }
        glDeleteTextures(1, &input);
        glDeleteTextures(1, &hostColour);
        glDeleteFramebuffers(1, &hostFramebuffer);
    }

    uint32_t process(uint32_t count, FFGLTextureStruct* first) {
        FFGLTextureStruct* inputs[] = {first, &texture};
        ProcessOpenGLStruct record{count, inputs, hostFramebuffer};
        return callNumber(kProcessOpenGL, pointerInput(&record), instance);
    }

    void* instance = nullptr;
    TestPlugin* plugin = nullptr;
    GLuint input = 0, hostFramebuffer = 0, hostColour = 0;
    FFGLTextureStruct texture{};
};

TEST_F(FrameGL, InstantiationAppliesEveryDefault) {
    EXPECT_EQ(plugin->paramValues[plugin->pLevel], 0.25f);
    EXPECT_EQ(plugin->paramValues[plugin->pMode], 1.0f);
    EXPECT_EQ(plugin->paramValues[plugin->pOn], 1.0f);
    EXPECT_STREQ(plugin->getTextParameter(plugin->pLabel), "hello");
}

TEST_F(FrameGL, FirstFrameAndClockSteps) {
    ASSERT_EQ(process(1, &texture), kSuccess);
    EXPECT_EQ(plugin->frameCount, 1u);
    EXPECT_DOUBLE_EQ(plugin->frameDelta, 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(plugin->frameTime, 1.0 / 60.0);
    EXPECT_EQ(plugin->renderCalls, 1);

    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(process(1, &texture), kSuccess);
    EXPECT_EQ(plugin->frameDelta, 0.1) << "a long gap is capped at 0.1 s";

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(process(1, &texture), kSuccess);
    // The sleep guarantees at least 10 ms; the cap bounds it from above.
    EXPECT_GE(plugin->frameDelta, 0.01);
    EXPECT_LE(plugin->frameDelta, 0.1);
    EXPECT_EQ(plugin->frameCount, 3u);
    EXPECT_DOUBLE_EQ(plugin->frameTime, 1.0 / 60.0 + 0.1 + plugin->frameDelta);
}

TEST_F(FrameGL, MissingInputsFailWithoutTouchingTheClock) {
    EXPECT_EQ(process(0, &texture), kFail);
    EXPECT_EQ(process(1, nullptr), kFail);
    EXPECT_EQ(callNumber(kProcessOpenGL, pointerInput(nullptr), instance), kFail);
    ProcessOpenGLStruct noList{1, nullptr, hostFramebuffer};
    EXPECT_EQ(callNumber(kProcessOpenGL, pointerInput(&noList), instance), kFail);
    EXPECT_EQ(plugin->frameCount, 0u);
    EXPECT_EQ(plugin->renderCalls, 0);
}

TEST_F(FrameGL, RendersIntoTheHostTargetAndHandsBackADefaultState) {
    glGenTextures(1, &plugin->litterTexture);
    ASSERT_EQ(process(1, &texture), kSuccess);
    EXPECT_EQ(plugin->framebufferAtRender, static_cast<GLint>(hostFramebuffer));
    EXPECT_EQ(plugin->viewportAtRender[0], 2);
    EXPECT_EQ(plugin->viewportAtRender[1], 3);
    EXPECT_EQ(plugin->viewportAtRender[2], 64);
    EXPECT_EQ(plugin->viewportAtRender[3], 32);

    GLint value = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    for (int unit = 0; unit < 8; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        EXPECT_EQ(value, 0) << "unit " << unit;
    }
    glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_ZERO);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
    EXPECT_EQ(value, GL_FUNC_ADD);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, static_cast<GLint>(hostFramebuffer));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);

    glDeleteTextures(1, &plugin->litterTexture);
    plugin->litterTexture = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FrameGL, ResizeReplacesTheViewport) {
    FFGLViewportStruct resized{0, 0, 20, 10};
    EXPECT_EQ(callNumber(kResize, pointerInput(&resized), instance), kSuccess);
    EXPECT_EQ(callNumber(kResize, pointerInput(nullptr), instance), kFail);
    ASSERT_EQ(process(1, &texture), kSuccess);
    EXPECT_EQ(plugin->viewportAtRender[2], 20);
    EXPECT_EQ(plugin->viewportAtRender[3], 10);
}

TEST_F(FrameGL, DeinitialiseWhileInstancesLiveLeavesThemWorking) {
    EXPECT_EQ(callNumber(kDeinitialise, 0u, instance), kSuccess);
    EXPECT_EQ(process(1, &texture), kSuccess);
    EXPECT_EQ(callNumber(kInitialiseV2, 0u, instance), kSuccess) << "initialise with an instance";
    EXPECT_EQ(callNumber(kGetNumParameters, 0u), 6u);
}

TEST_F(FrameGL, DeinstantiationReleasesTheEffectOnce) {
    EXPECT_EQ(callNumber(kConnect, 0u, instance), kSuccess);
    EXPECT_TRUE(plugin->connected());
    const int before = TestPlugin::effectReleases;
    EXPECT_EQ(callNumber(kDeinstantiateGL, 0u, instance), kSuccess);
    instance = nullptr;
    EXPECT_EQ(TestPlugin::effectReleases, before + 1);
}

TEST(FrameGLInit, AFailedEffectInitialisationGivesNoInstance) {
    ASSERT_TRUE(qxhost::glContextMade());
    ASSERT_TRUE(qx::loadGLEntryPoints());
    TestPlugin::failEffectInit = true;
    const int before = TestPlugin::effectReleases;
    FFGLViewportStruct viewport{0, 0, 16, 16};
    EXPECT_EQ(callNumber(kInstantiateGL, pointerInput(&viewport)), kFail);
    EXPECT_EQ(TestPlugin::effectReleases, before + 1) << "the effect's objects are released";
    TestPlugin::failEffectInit = false;
}

} // namespace

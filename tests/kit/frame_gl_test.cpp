// The frame's life through plugMain on a real context: instantiation with defaults, the frame
// clock, input checks, the host target and the state handed back to the host.
#include "fault_log.h"
#include "module_gl_test.h"
#include "plug_main_call.h"
#include "test_plugin.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace ffgl;
using namespace kittest;

namespace {

// SetUp runs after the base has made the context. It instantiates through plugMain with the
// viewport {2, 3, 64, 32}, recovers the TestPlugin, and makes a 4×4 input texture. It also makes a
// host framebuffer with a 70×40 colour texture, which holds the viewport (2+64 ≤ 70, 3+32 ≤ 40).
class FrameGL : public testsupport::ModuleGlTest {
protected:
    void SetUp() override {
        ModuleGlTest::SetUp();
        // A fatal failure in the base means there is no context to make GL calls on.
        if (HasFatalFailure()) return;
        // The flag is static and FrameGLInit sets it. Clearing it here keeps a stray true from
        // failing this instantiation.
        TestPlugin::failEffectInit = false;
        instance = callPointer(kInstantiateGL, pointerInput(&viewport));
        // Instantiation answers through the pointer channel, so a failure arrives as the fail code
        // read as an address. That case and null are checked separately.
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
        // Tests that de-instantiate on their own set instance to null, so it is not
        // de-instantiated twice.
        if (instance) {
            EXPECT_EQ(callNumber(kDeinstantiateGL, 0u, instance), kSuccess);
        }
        glDeleteTextures(1, &input);
        glDeleteTextures(1, &hostColour);
        glDeleteFramebuffers(1, &hostFramebuffer);
    }

    // A host binds its target's viewport before the call.
    uint32_t process(uint32_t count, FFGLTextureStruct* first) {
        // Only the first slot varies, so it can be null. The count decides how many slots the
        // plugin reads.
        FFGLTextureStruct* inputs[] = {first, &texture};
        ProcessOpenGLStruct record{count, inputs, hostFramebuffer};
        // The viewport is bound from the fixture field, so a test that changes viewport changes
        // what the host appears to have bound.
        glViewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width),
                   GLsizei(viewport.height));
        return callNumber(kProcessOpenGL, pointerInput(&record), instance);
    }

    FFGLViewportStruct viewport{2, 3, 64, 32};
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

// The first frame has no earlier frame and takes a delta of 1/60 s. The 150 ms gap is cut to 0.1.
// frameTime is the sum of the deltas: 1/60 + 0.1 + the third delta.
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

// Each call fails: zero inputs, a null first input, a null record, and a record with no input
// list. Afterwards the frame count and render calls are still 0.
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
    // The plugin is handed a real texture name in litterTexture before the frame. After the call,
    // every checked binding must be back at its default: program 0, unit 0 active, no 2D texture
    // on units 0 to 7, blending off with ONE, ZERO and ADD. The host framebuffer must still be
    // bound with its 64×32 viewport.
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

    // The host framebuffer is left bound after the frame. It is unbound here before TearDown
    // deletes it.
    glDeleteTextures(1, &plugin->litterTexture);
    plugin->litterTexture = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A host may set parameters from a thread of its own while the render thread draws. Under
// ThreadSanitizer this is the check that the two share no plain memory; in every build, the
// render thread sees only values that were sent and no more events than rising edges.
TEST_F(FrameGL, ParametersSetFromAnotherThreadWhileFramesRender) {
    constexpr long kFrames = 200;
    const float levels[] = {0.25f, 0.5f, 1.5f};
    std::atomic<bool> stop{false};
    std::atomic<int> edges{0};
    std::thread setter([&] {
        // At least one whole round, so that an event is sent whatever the timing.
        for (int i = 0; i < 3 || !stop; ++i) {
            SetParameterStruct level{static_cast<uint32_t>(plugin->pLevel), {}};
            level.NewParameterValue.UIntValue = bitsFromFloat(levels[i % 3]);
            callNumber(kSetParameter, pointerInput(&level), instance);
            for (const float fire : {1.0f, 0.0f}) {
                SetParameterStruct event{static_cast<uint32_t>(plugin->pFire), {}};
                event.NewParameterValue.UIntValue = bitsFromFloat(fire);
                callNumber(kSetParameter, pointerInput(&event), instance);
            }
            // The count rises only after both 1 and 0 are sent, so each count is one complete
            // rising edge.
            ++edges;
        }
    });
    long framesWithSentLevels = 0;
    for (long frame = 0; frame < kFrames; ++frame) {
        ASSERT_EQ(process(1, &texture), kSuccess);
        const float seen = plugin->levelAtRender;
        // A frame counts when the level it rendered with equals one of the three sent values. The
        // default 0.25 is one of them.
        framesWithSentLevels += seen == levels[0] || seen == levels[1] || seen == levels[2];
    }
    stop = true;
    setter.join();
    // This frame runs after the setter has joined, so it sees the last round, whose index is edges
    // - 1. Fires may merge between frames, so the total lies between 1 and edges.
    ASSERT_EQ(process(1, &texture), kSuccess);
    EXPECT_EQ(framesWithSentLevels, kFrames);
    EXPECT_EQ(plugin->levelAtRender, levels[(edges - 1) % 3]);
    EXPECT_GE(plugin->firesAtRender, 1);
    EXPECT_LE(plugin->firesAtRender, edges);
    EXPECT_FALSE(plugin->takeTrigger(plugin->pFire)) << "every event was taken by a frame";
    // The tally of frames checked against frames that passed goes to the fault log.
    testsupport::logFault("Frames while another thread sets values and fires events (races "
                          "shown by ThreadSanitizer)",
                          "saw only values that were sent", kFrames, framesWithSentLevels);
}

TEST_F(FrameGL, ResizeReplacesTheViewport) {
    // The fixture's viewport changes too, so the next call also binds 20×10.
    viewport = {0, 0, 20, 10};
    EXPECT_EQ(callNumber(kResize, pointerInput(&viewport), instance), kSuccess);
    EXPECT_EQ(callNumber(kResize, pointerInput(nullptr), instance), kFail);
    ASSERT_EQ(process(1, &texture), kSuccess);
    EXPECT_EQ(plugin->viewportAtRender[2], 20);
    EXPECT_EQ(plugin->viewportAtRender[3], 10);
}

// Some hosts grow their output by binding a bigger viewport and never send a resize: the frame
// is drawn into the viewport bound at the call, and that viewport is handed back.
TEST_F(FrameGL, AViewportBoundWithoutAResizeIsTheOutput) {
    // The first viewport covers the whole 70×40 host target. The second is offset to 5, 1 with
    // size 30×20. Each must be drawn into and left bound afterwards.
    for (const FFGLViewportStruct bound : {FFGLViewportStruct{0, 0, 70, 40}, {5, 1, 30, 20}}) {
        viewport = bound;
        ASSERT_EQ(process(1, &texture), kSuccess);
        const GLint want[4] = {GLint(bound.x), GLint(bound.y), GLint(bound.width),
                               GLint(bound.height)};
        GLint handedBack[4];
        glGetIntegerv(GL_VIEWPORT, handedBack);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(plugin->viewportAtRender[k], want[k]) << "drawn into, value " << k;
            EXPECT_EQ(handedBack[k], want[k]) << "handed back, value " << k;
        }
    }
    // The host framebuffer stays bound after the frames and is unbound here before TearDown
    // deletes it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Deinitialising with a live instance still succeeds, and the instance keeps rendering.
// Initialising again while it lives works, and the parameter count is still 6.
TEST_F(FrameGL, DeinitialiseWhileInstancesLiveLeavesThemWorking) {
    EXPECT_EQ(callNumber(kDeinitialise, 0u, instance), kSuccess);
    EXPECT_EQ(process(1, &texture), kSuccess);
    EXPECT_EQ(callNumber(kInitialiseV2, 0u, instance), kSuccess) << "initialise with an instance";
    EXPECT_EQ(callNumber(kGetNumParameters, 0u), 6u);
}

TEST_F(FrameGL, DeinstantiationReleasesTheEffectOnce) {
    // Connecting first makes the release at de-instantiation one that follows real use.
    EXPECT_EQ(callNumber(kConnect, 0u, instance), kSuccess);
    EXPECT_TRUE(plugin->connected());
    const int before = TestPlugin::effectReleases;
    EXPECT_EQ(callNumber(kDeinstantiateGL, 0u, instance), kSuccess);
    // Nulling instance stops TearDown from de-instantiating a second time. effectReleases is
    // static, so only the difference is checked.
    instance = nullptr;
    EXPECT_EQ(TestPlugin::effectReleases, before + 1);
}

// Every instance call a host makes, with the record it needs, for the handle tests below.
uint32_t callWithHandle(uint32_t code, void* handle, FFGLTextureStruct* texture,
                        GLuint framebuffer) {
    // Every record is built before the switch, so each code gets a well-formed argument and only
    // the handle is wrong. Codes without a record get 0.
    SetParameterStruct set{0, {}};
    set.NewParameterValue.UIntValue = bitsFromFloat(0.5f);
    FFGLTextureStruct* inputs[] = {texture};
    ProcessOpenGLStruct frame{1, inputs, framebuffer};
    FFGLViewportStruct viewport{0, 0, 8, 8};
    double seconds = 1.0;
    SetBeatinfoStruct beat{120.0f, 0.5f};
    ParamElementQueryStruct element{1, 0};
    switch (code) {
    case kSetParameter:
        return callNumber(code, pointerInput(&set), handle);
    case kProcessOpenGL:
        return callNumber(code, pointerInput(&frame), handle);
    case kResize:
        return callNumber(code, pointerInput(&viewport), handle);
    case kSetTime:
        return callNumber(code, pointerInput(&seconds), handle);
    case kSetBeatInfo:
        return callNumber(code, pointerInput(&beat), handle);
    case kGetParameterElementName:
        return callNumber(code, pointerInput(&element), handle);
    default:
        return callNumber(code, 0u, handle);
    }
}

// There are four bad handles: one whose instance was de-instantiated, the address of a local, an
// address 8 bytes inside the live instance, and an arbitrary number. Each of the fifteen codes
// must answer kFail with each of them.
TEST_F(FrameGL, HandlesThatAreNotLiveInstancesFailEveryCall) {
    FFGLViewportStruct viewport{0, 0, 16, 16};
    void* stale = callPointer(kInstantiateGL, pointerInput(&viewport));
    ASSERT_NE(stale, nullptr);
    ASSERT_EQ(callNumber(kDeinstantiateGL, 0u, stale), kSuccess);
    int local = 0;
    const struct {
        const char* what;
        void* handle;
    } handles[] = {
        {"after de-instantiation", stale},
        {"never handed out", &local},
        {"inside a live instance", static_cast<char*>(instance) + 8},
        {"odd number", reinterpret_cast<void*>(uintptr_t{0x1234567})},
    };
    const uint32_t codes[] = {kGetParameterDisplay,
                              kSetParameter,
                              kGetParameter,
                              kProcessOpenGL,
                              kDeinstantiateGL,
                              kSetTime,
                              kConnect,
                              kDisconnect,
                              kResize,
                              kSetBeatInfo,
                              kGetInputStatus,
                              kGetParameterElementName,
                              kGetInfo,
                              kGetNumParameters,
                              kInitialiseV2};
    long tries = 0, refused = 0;
    for (const auto& h : handles) {
        for (const uint32_t code : codes) {
            const bool failed = callWithHandle(code, h.handle, &texture, hostFramebuffer) == kFail;
            EXPECT_TRUE(failed) << h.what << ", code " << code;
            ++tries;
            refused += failed ? 1 : 0;
        }
    }
    testsupport::logFault("Calls with a handle that is no live instance (stale, never handed out, "
                          "inside one, odd)",
                          "answered FF_FAIL", tries, refused);
    // This also shows that kDeinstantiateGL with a bad handle removed nothing live.
    EXPECT_EQ(callWithHandle(kProcessOpenGL, instance, &texture, hostFramebuffer), kSuccess)
        << "the live instance still works";
    EXPECT_EQ(callWithHandle(kSetParameter, instance, &texture, hostFramebuffer), kSuccess);
}

// Instantiation and de-instantiation build and release framebuffers of their own; the host's
// draw and read bindings and viewport must come back as they were, whatever they were.
TEST(FrameGLHostTarget, InstantiationAndDeinstantiationKeepTheHostBindings) {
    // Without the fixture, the test checks for a context and loads the entry points itself.
    ASSERT_TRUE(qxhost::glContextMade());
    ASSERT_TRUE(qx::loadGLEntryPoints());
    GLuint framebuffers[2] = {0, 0};
    GLuint colour[2] = {0, 0};
    glGenFramebuffers(2, framebuffers);
    glGenTextures(2, colour);
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, colour[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour[i], 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The cases cover draw and read bound together and apart, both defaults, a zero-sized
    // viewport, a negative origin, and a viewport far larger than the 8×8 attachments.
    const struct {
        GLuint draw, read;
        GLint viewport[4];
    } cases[] = {
        {framebuffers[0], framebuffers[0], {1, 2, 30, 40}},
        {framebuffers[0], framebuffers[1], {0, 0, 0, 0}},
        {0, framebuffers[1], {5, 5, 1, 1}},
        {framebuffers[1], 0, {0, 0, 8192, 4096}},
        {0, 0, {-3, -4, 16, 16}},
    };
    long tries = 0, kept = 0;
    for (const auto& c : cases) {
        // Each mismatch is reported on its own. The lambda returns true only when draw, read and
        // all four viewport values match, for the tally.
        const auto expectHostState = [&c](const char* after) {
            GLint draw = -1, read = -1, viewport[4] = {-1, -1, -1, -1};
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
            glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ(draw, static_cast<GLint>(c.draw)) << after;
            EXPECT_EQ(read, static_cast<GLint>(c.read)) << after;
            bool same = draw == static_cast<GLint>(c.draw) && read == static_cast<GLint>(c.read);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(viewport[i], c.viewport[i]) << after << ", viewport " << i;
                same = same && viewport[i] == c.viewport[i];
            }
            return same;
        };
        const auto bindHostState = [&c] {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.draw);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, c.read);
            glViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        };
        bindHostState();
        FFGLViewportStruct viewport{0, 0, 16, 16};
        void* made = callPointer(kInstantiateGL, pointerInput(&viewport));
        ASSERT_NE(made, nullptr);
        tries += 1;
        kept += expectHostState("after instantiation") ? 1 : 0;
        // Rebinding before de-instantiation keeps a change left by instantiation out of the second
        // check.
        bindHostState();
        EXPECT_EQ(callNumber(kDeinstantiateGL, 0u, made), kSuccess);
        tries += 1;
        kept += expectHostState("after de-instantiation") ? 1 : 0;
    }
    testsupport::logFault("Instantiation and de-instantiation with the host's own framebuffers "
                          "and viewport bound",
                          "kept the host's draw and read framebuffers and viewport", tries, kept);
    // The test's framebuffers are unbound before they are deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(2, colour);
}

// A failing effect initialisation makes instantiation answer kFail and still releases the effect
// once. The static flag is cleared afterwards for later tests.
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

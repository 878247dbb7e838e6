// Storms a long show puts a module through, through the headless host and the real module:
// instances made and ended again and again, and viewports and input sizes that change every frame.
#include "fault_log.h"
#include "gl_errors.h"
#include "module_fixture.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// GL names are small integers that drivers hand out from 1 up and reuse; far more than the
// module and the test ever hold at once.
constexpr GLuint kNameSpan = 2048;

struct LiveNames {
    int programs = 0, shaders = 0, textures = 0, framebuffers = 0, buffers = 0, vertexArrays = 0;

    bool operator==(const LiveNames& o) const {
        return programs == o.programs && shaders == o.shaders && textures == o.textures &&
               framebuffers == o.framebuffers && buffers == o.buffers &&
               vertexArrays == o.vertexArrays;
    }
};

std::ostream& operator<<(std::ostream& out, const LiveNames& n) {
    return out << n.programs << " programs, " << n.shaders << " shaders, " << n.textures
               << " textures, " << n.framebuffers << " framebuffers, " << n.buffers << " buffers, "
               << n.vertexArrays << " vertex arrays";
}

LiveNames liveNames() {
    LiveNames n;
    for (GLuint name = 1; name < kNameSpan; ++name) {
        n.programs += glIsProgram(name) ? 1 : 0;
        n.shaders += glIsShader(name) ? 1 : 0;
        n.textures += glIsTexture(name) ? 1 : 0;
        n.framebuffers += glIsFramebuffer(name) ? 1 : 0;
        n.buffers += glIsBuffer(name) ? 1 : 0;
        n.vertexArrays += glIsVertexArray(name) ? 1 : 0;
    }
    return n;
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Under AddressSanitizer freed memory waits in its quarantine, so growth says nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryMeansTheModule = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentMemoryMeansTheModule = false;
#else
constexpr bool kResidentMemoryMeansTheModule = true;
#endif
#else
constexpr bool kResidentMemoryMeansTheModule = true;
#endif

class Storm : public hosttest::ModuleTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qxhost::glContextMade());
        ModuleTest::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(module->initialise(&error)) << error;
        ASSERT_TRUE(module->readParameters(&params, &error)) << error;
        video = hosttest::upload(hosttest::solidPicture(16, 16, 220, 30, 10, 255));
        clip = hosttest::upload(hosttest::frameWithHole(16, 16, 4, 4, 12, 12));
    }
    void TearDown() override {
        video.release();
        clip.release();
    }

    std::vector<qxhost::ParamInfo> params;
    qxhost::InputTexture video;
    qxhost::InputTexture clip;
};

// The median of the resident memory sampled over a stretch of cycles: a leak raises it, while a
// single sample may catch the allocator or the driver holding or handing back a few megabytes.
long medianKilobytes(std::vector<long> samples) {
    std::nth_element(samples.begin(), samples.begin() + long(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

// Every cycle makes an instance, draws two frames (a read-back is in flight when it ends) and
// ends it. After every hundredth cycle no GL name of the module is left and no GL error is
// pending. The resident memory, sampled every ten cycles, grows by at most 2 MB from cycles
// 101-200, once the allocator and the driver have reached their working sizes, to cycles
// 901-1000: a module that kept 3 kB a lifecycle would exceed it. Under AddressSanitizer, where
// the memory figure means nothing, 200 cycles check the names.
TEST_F(Storm, ThousandLifecyclesLeaveNoGlNamesAndNoGrowth) {
    constexpr int kCycles = kResidentMemoryMeansTheModule ? 1000 : 200;
    constexpr long kSlackKilobytes = 2048;
    const LiveNames before = liveNames();
    std::vector<long> early, late;
    long cleanCycles = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        std::string error;
        auto instance = qxhost::Instance::create(*module, 16, 16, &error);
        ASSERT_TRUE(instance) << "cycle " << cycle << ": " << error;
        for (int frame = 0; frame < 2; ++frame)
            ASSERT_TRUE(instance->process({&video, &clip}, &error)) << cycle << ": " << error;
        instance.reset();
        if (cycle % 10 == 0 && cycle > 100 && cycle <= 200) early.push_back(residentKilobytes());
        if (cycle % 10 == 0 && cycle > 900) late.push_back(residentKilobytes());
        if (cycle % 100 != 0) continue;
        const LiveNames after = liveNames();
        const std::string glError = qxhost::takeGLError("cycle");
        ASSERT_EQ(after, before) << "after cycle " << cycle;
        ASSERT_EQ(glError, "") << "after cycle " << cycle;
        cleanCycles = cycle;
    }
    testsupport::logFault("Instantiate, two frames, de-instantiate, again and again",
                          "left no GL name and no GL error", kCycles, cleanCycles);
    if (kResidentMemoryMeansTheModule) {
        const long earlyKilobytes = medianKilobytes(early), lateKilobytes = medianKilobytes(late);
        RecordProperty("ResidentKilobytesCycles101To200", static_cast<int>(earlyKilobytes));
        RecordProperty("ResidentKilobytesCycles901To1000", static_cast<int>(lateKilobytes));
        std::printf("resident memory, median: %ld kB over cycles 101-200, %ld kB over 901-1000\n",
                    earlyKilobytes, lateKilobytes);
        EXPECT_LE(lateKilobytes - earlyKilobytes, kSlackKilobytes);
    }
}

// 500 frames, each with a viewport from 0×0 to 8192×4096 and inputs whose described sizes change
// every frame, the awkward ones included. The host's target stays small: a viewport larger than
// the framebuffer is legal and only clipped, so the module sizes its work from the viewport while
// the test reads back little. No frame may fail, leave a GL error or write a NaN.
TEST_F(Storm, ResizeStormGivesNoErrorAndNoNaN) {
    constexpr int kFrames = 500;
    constexpr int kTarget = 32;
    std::string error;
    auto instance =
        qxhost::Instance::create(*module, kTarget, kTarget, &error, qxhost::OutputFormat::Rgba32F);
    ASSERT_TRUE(instance) << error;
    qxhost::InputTexture tall;
    ASSERT_TRUE(tall.create(nullptr, 5, 2000, &error)) << error;
    const int awkward[][2] = {{0, 0}, {1, 1}, {5, 2000}, {16, 16}, {8192, 4096}, {3, 0}};
    std::mt19937 random(20241213);
    std::uniform_int_distribution<int> width(0, 8192), height(0, 4096), pick(0, 9);
    long soundFrames = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        ffgl::FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(width(random)),
                                          static_cast<uint32_t>(height(random))};
        if (pick(random) == 0) viewport.width = viewport.height = 0;
        if (pick(random) == 0) viewport = {0, 0, 1, 1};
        ASSERT_EQ(module->callPointer(ffgl::kResize, &viewport, instance->id()).UIntValue,
                  ffgl::kSuccess)
            << "frame " << frame;

        // The described sizes say how much of each texture is picture; the textures stay real.
        qxhost::InputTexture below = pick(random) < 3 ? tall : video;
        qxhost::InputTexture frameClip = clip;
        for (qxhost::InputTexture* input : {&below, &frameClip}) {
            const int* size = awkward[static_cast<size_t>(pick(random)) % std::size(awkward)];
            input->width = size[0];
            input->height = size[1];
            if (pick(random) < 5) {
                input->hardwareWidth = size[0];
                input->hardwareHeight = size[1];
            }
        }
        // A consistent host: its viewport is the one it gave the instance, its target is small.
        ffgl::FFGLTextureStruct records[2];
        ffgl::FFGLTextureStruct* inputs[2] = {&records[0], &records[1]};
        for (int i = 0; i < 2; ++i) {
            const qxhost::InputTexture& t = i == 0 ? below : frameClip;
            records[i] = {static_cast<uint32_t>(t.width), static_cast<uint32_t>(t.height),
                          static_cast<uint32_t>(t.hardwareWidth),
                          static_cast<uint32_t>(t.hardwareHeight), t.handle};
        }
        const uint32_t framebuffer = instance->target().framebuffer;
        const ffgl::ProcessOpenGLStruct record{2, inputs, framebuffer};
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, static_cast<GLsizei>(viewport.width),
                   static_cast<GLsizei>(viewport.height));
        qxhost::drainGLErrors();
        const bool drawn =
            module->callPointer(ffgl::kProcessOpenGL, &record, instance->id()).UIntValue ==
            ffgl::kSuccess;
        const std::string glError = qxhost::takeGLError("frame");
        const std::vector<float> pixels = instance->readRgba32F();
        const bool noNaN =
            std::none_of(pixels.begin(), pixels.end(), [](float v) { return std::isnan(v); });
        EXPECT_TRUE(drawn && glError.empty() && noNaN)
            << "frame " << frame << ", viewport " << viewport.width << "x" << viewport.height
            << ": " << (drawn ? "" : "refused ") << glError << (noNaN ? "" : " NaN pixels");
        soundFrames += drawn && glError.empty() && noNaN ? 1 : 0;
    }
    testsupport::logFault("Frames with viewports from 0x0 to 8192x4096 and input sizes changing "
                          "every frame",
                          "drawn, without GL error or NaN pixel", kFrames, soundFrames);
    instance.reset();
    tall.release();
}

} // namespace

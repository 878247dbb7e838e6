// The GL wrappers on a real context, checked by querying GL and by drawing and reading back.
#include "gl/fullscreen_triangle.h"
#include "gl/gl_state.h"
#include "gl/program.h"
#include "gl/render_target.h"
#include "gl/scissor_boxes.h"
#include "gl/shader_source.h"
#include "gl_driver.h"
#include "module_gl_test.h"
#include "plug_main_call.h"
#include "qx_framework_shaders.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

using namespace kittest;

namespace {

// Collects every line that reaches the host log callback, so tests can count the lines and compare
// their text. Each test that uses it clears it after installing the callback, and TearDown removes
// the callback so later tests add nothing.
std::vector<std::string> logLines;
// Uses the FFGL calling convention so it can be passed to SetLogCallback. Emplacing from the C
// string copies the text, so each line outlives the caller's buffer.
void FFGL_CALL collectLog(const char* line) {
    logLines.emplace_back(line);
}

// Writes both uniforms to the output so each gets a location. The rebuild test builds this first
// and then kOneUniform, and it asserts that uY lands at different locations in the two programs.
const char* kTwoUniforms = R"(
uniform float uX;
uniform float uY;
out vec4 fragColor;
void main() { fragColor = vec4(uX, uY, 0.0, 1.0); }
)";
// Writes uY to all four channels, so uY 1.0 reads back as 255 and 0.0 as 0. The scissor test uses
// this to tell covered pixels from uncovered ones.
const char* kOneUniform = R"(
uniform float uY;
out vec4 fragColor;
void main() { fragColor = vec4(uY); }
)";

// A copy of a wrapper would delete the same GL name twice; a move hands it over.
template <typename T>
constexpr bool kMoveOnly =
    !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T> &&
    std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;
// These checks run at compile time, so a wrapper that becomes copyable, or whose moves may throw,
// stops the build instead of failing at run time.
static_assert(kMoveOnly<qx::Texture>);
static_assert(kMoveOnly<qx::RenderTarget>);
static_assert(kMoveOnly<qx::Program>);
static_assert(kMoveOnly<qx::FullscreenTriangle>);

// A 2 × 2 picture: red bottom-left, green bottom-right, blue top-left, white top-right.
const uint8_t kCorners[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// Draws source with the copy program (qx_copy.glsl) in the given mode over the whole 4 × 4
// target and reads the target back.
std::vector<uint8_t> drawCopy(qx::Program& copy, const qx::Texture& source,
                              const qx::RenderTarget& target,
                              const qx::FullscreenTriangle& triangle, float mode) {
    // Draws into the target's framebuffer. The 4 × 4 viewport matches the size that every caller
    // passes to ensure.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, 4, 4);
    glUseProgram(copy.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.id);
    // Points the sampler at unit 0, the unit made active and given the source two lines above.
    glUniform1i(copy.uniform("uTex"), 0);
    // A maximum UV of 1, 1 samples the whole source. textureMaxUV gives smaller values for a host
    // texture that is only partly used.
    glUniform2f(copy.uniform("uMaxUV"), 1.0f, 1.0f);
    // Callers read back these results: mode 0 copies the source, mode 1 gives 0, 0, 0, 0 at pixel
    // 2, 2, and mode 2 gives 0, 0, 0, 255 at pixel 1, 1.
    glUniform1f(copy.uniform("uMode"), mode);
    triangle.draw();
    // 4 × 4 pixels × 4 RGBA bytes is 64 bytes. Each row is 16 bytes, a multiple of the default
    // pack alignment of 4, so no padding is needed.
    std::vector<uint8_t> pixels(4 * 4 * 4);
    // Reads while the target is still bound, before the reset below unbinds it.
    glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The last argument, 0, covers texture unit 0, where the source was bound. The reset test
    // shows how this argument clears units.
    qx::resetGLState(0, 0, 0, 4, 4, 0);
    return pixels;
}

// Rows are 4 pixels wide and come first from the bottom, as glReadPixels returns them, so y 0 is
// the bottom row. For example, (3, 3) starts at (3 × 4 + 3) × 4 = 60, the last pixel. The values
// are returned as ints so gtest prints them as numbers, not characters.
std::array<int, 4> pixelAt(const std::vector<uint8_t>& p, int x, int y) {
    const uint8_t* px = &p[(y * 4 + x) * 4];
    return std::array<int, 4>{px[0], px[1], px[2], px[3]};
}

// Every test gets a GL context from the base fixture and shares the one Program member, which is
// emptied after each test.
class GLHelpers : public testsupport::ModuleGlTest {
protected:
    // Releases the shared program's GL names and removes the log callback, so collectLog receives
    // nothing after this test.
    void TearDown() override {
        program.release();
        SetLogCallback(nullptr);
    }

    // Names a fresh build would take: a failed build must leave none of them alive.
    std::array<GLuint, 2> probeNames() {
        GLuint shader = glCreateShader(GL_VERTEX_SHADER);
        GLuint prog = glCreateProgram();
        // Both objects are deleted at once, so only their name values are kept, as the start of
        // the range that expectNoObjectsAfter scans.
        glDeleteShader(shader);
        glDeleteProgram(prog);
        return {shader, prog};
    }
    // Checks 16 names from each probe start. Any name that is still a shader or a program after a
    // failed build is an object that the build left behind.
    void expectNoObjectsAfter(std::array<GLuint, 2> probe) {
        for (GLuint name = probe[0]; name < probe[0] + 16; ++name)
            EXPECT_FALSE(glIsShader(name)) << "shader " << name << " left behind";
        for (GLuint name = probe[1]; name < probe[1] + 16; ++name)
            EXPECT_FALSE(glIsProgram(name)) << "program " << name << " left behind";
    }

    qx::Program program;
};

TEST_F(GLHelpers, BuildingTwiceReleasesTheFirstProgramAndItsUniformCache) {
    ASSERT_TRUE(program.build(qx::fullscreenVertexSource(), qx::fragmentSource(kTwoUniforms, false),
                              "first"));
    // Keeps the first program's name so the test can check that the second build deleted it.
    const GLuint first = program.id();
    // Looking up uY here puts the first program's location into the wrapper's cache.
    const GLint yBefore = program.uniform("uY");
    ASSERT_TRUE(program.build(qx::fullscreenVertexSource(), qx::fragmentSource(kOneUniform, false),
                              "second"));
    EXPECT_FALSE(glIsProgram(first));
    // Asks GL directly, not through the cache, for the new program's location.
    const GLint yAfter = glGetUniformLocation(program.id(), "uY");
    // If both programs placed uY at the same location, a stale cache would still give the right
    // answer, so the check below would prove nothing.
    ASSERT_NE(yBefore, yAfter) << "the two programs must place uY differently for this check";
    EXPECT_EQ(program.uniform("uY"), yAfter);
}

TEST_F(GLHelpers, MissingUniformsAreCachedAsMinusOne) {
    ASSERT_TRUE(program.build(qx::fullscreenVertexSource(), qx::fragmentSource(kOneUniform, false),
                              "cache"));
    // Asking twice covers both the first lookup and the cached answer for a name that is absent.
    EXPECT_EQ(program.uniform("uAbsent"), -1);
    EXPECT_EQ(program.uniform("uAbsent"), -1);
    glUseProgram(program.id());
    // GL ignores a glUniform call at location -1, so a cached -1 can be passed on without raising
    // an error.
    glUniform1f(program.uniform("uAbsent"), 3.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "setting location -1 is ignored";
    glUseProgram(0);
}

TEST_F(GLHelpers, AFailingFragmentStageLeavesNothingAndLogsTheExactLine) {
    // The callback is installed before the list is cleared, so only lines from this build are
    // counted.
    SetLogCallback(collectLog);
    logLines.clear();
    // Taken before the build, so the names the build would use are the ones scanned afterwards.
    const auto probe = probeNames();
    EXPECT_FALSE(program.build(qx::fullscreenVertexSource(),
                               qx::fragmentSource("\nvoid main() { undefined_call(); }\n", true),
                               "broken"));
    // A failed build leaves the wrapper holding no program.
    EXPECT_EQ(program.id(), 0u);
    EXPECT_FALSE(program.log().empty());
    ASSERT_EQ(logLines.size(), 1u);
    // The logged line is the prefix plus program.log(), cut to 1023 characters. That is the same
    // cap that the KitLog test shows for logToHost.
    EXPECT_EQ(logLines[0], ("QovexiaKit shader 'broken' failed: " + program.log()).substr(0, 1023));
    expectNoObjectsAfter(probe);
}

TEST_F(GLHelpers, ALinkFailureLogsTheProgramLine) {
    SetLogCallback(collectLog);
    logLines.clear();
    const auto probe = probeNames();
    // A function declared but defined in no stage compiles, and fails only at the link.
    const char* undefinedFunction = "\nvec4 neverDefined();\nout vec4 fragColor;\n"
                                    "void main() { fragColor = neverDefined(); }\n";
    EXPECT_FALSE(program.build(qx::fullscreenVertexSource(),
                               qx::fragmentSource(undefinedFunction, false), "unlinked"));
    EXPECT_EQ(program.id(), 0u);
    ASSERT_EQ(logLines.size(), 1u);
    // The link log text differs between drivers, so only the prefix is compared. rfind from
    // position 0 returns 0 exactly when the line starts with it.
    EXPECT_EQ(logLines[0].rfind("QovexiaKit program 'unlinked' link failed: ", 0), 0u)
        << logLines[0];
    expectNoObjectsAfter(probe);
}

// Started without asking for the outcome, a build that fails is reported once however often it
// is polled, and a good one becomes ready; neither poll waits where the driver compiles in the
// background, so both are polled until they leave Pending.
TEST_F(GLHelpers, StartedBuildsReportFailureOnceAndSuccessWhenReady) {
    SetLogCallback(collectLog);
    logLines.clear();
    // Polls every millisecond, up to 5000 times, and returns the first state that is not Pending.
    // If every poll is Pending, Pending is returned and the expectation fails.
    const auto settle = [](qx::Program& p) {
        qx::Program::State state = p.poll();
        for (int i = 0; i < 5000 && state == qx::Program::State::Pending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state = p.poll();
        }
        return state;
    };
    // A Program that has never been started reports Empty.
    EXPECT_EQ(program.poll(), qx::Program::State::Empty);
    const auto probe = probeNames();
    program.start(qx::fullscreenVertexSource(),
                  qx::fragmentSource("\nvoid main() { undefined_call(); }\n", true), "broken");
    EXPECT_EQ(settle(program), qx::Program::State::Failed);
    // Polling again after the failure still reports Failed.
    EXPECT_EQ(program.poll(), qx::Program::State::Failed);
    EXPECT_EQ(program.id(), 0u);
    // Only one line was logged, however many polls ran.
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0], ("QovexiaKit shader 'broken' failed: " + program.log()).substr(0, 1023));
    expectNoObjectsAfter(probe);

    // The same wrapper is started again after its failure.
    program.start(qx::fullscreenVertexSource(), qx::fragmentSource(kOneUniform, false), "good");
    EXPECT_EQ(settle(program), qx::Program::State::Ready);
    EXPECT_NE(program.id(), 0u);
    EXPECT_NE(program.uniform("uY"), -1);
    // A good build logs nothing, so the single line from the failure is still the only one.
    EXPECT_EQ(logLines.size(), 1u);
    program.release();
    // Release returns the wrapper to Empty.
    EXPECT_EQ(program.poll(), qx::Program::State::Empty);
}

// Waiting gives the outcome of a started build at once, even where the driver is still compiling
// in the background, and a failure is still logged once.
TEST_F(GLHelpers, WaitingOnAStartedBuildGivesItsOutcome) {
    SetLogCallback(collectLog);
    logLines.clear();
    // The failing body calls an undefined function, so it fails even though no prelude is added.
    const struct {
        const char* body;
        qx::Program::State outcome;
    } cases[] = {{"\nvoid main() { undefined_call(); }\n", qx::Program::State::Failed},
                 {kOneUniform, qx::Program::State::Ready}};
    for (const auto& c : cases) {
        program.start(qx::fullscreenVertexSource(), qx::fragmentSource(c.body, false), "waited");
        EXPECT_EQ(program.wait(), c.outcome) << c.body;
        // Polling after wait reports the same outcome.
        EXPECT_EQ(program.poll(), c.outcome) << c.body;
        // The wrapper holds a program name exactly when the build is Ready.
        EXPECT_EQ(program.id() != 0, c.outcome == qx::Program::State::Ready) << c.body;
    }
    // Across both cases and all wait and poll calls, only the single failure was logged.
    EXPECT_EQ(logLines.size(), 1u);
    program.release();
    // Waiting on an empty wrapper gives Empty.
    EXPECT_EQ(program.wait(), qx::Program::State::Empty);
}

TEST_F(GLHelpers, ShaderSourcesAreAssembledInOrder) {
    const std::string with = qx::fragmentSource("\nBODY", true);
    const std::string without = qx::fragmentSource("\nBODY", false);
    // With the prelude, the source starts with the version line, contains qxLuma and ends with the
    // body.
    EXPECT_EQ(with.rfind("#version 410 core\n", 0), 0u);
    EXPECT_NE(with.find("float qxLuma(vec3 c)"), std::string::npos);
    EXPECT_EQ(with.substr(with.size() - 5), "\nBODY");
    // Without the prelude, the body follows the version line directly.
    EXPECT_EQ(without, "#version 410 core\n\nBODY");
    EXPECT_EQ(qx::fullscreenVertexSource().rfind("#version 410 core\n\n", 0), 0u);
    // The third argument is placed between the version line and the body.
    EXPECT_EQ(qx::fragmentSource("\nBODY", false, "#define A 1\n"),
              "#version 410 core\n#define A 1\n\nBODY");
}

// Reads level 0's width from GL instead of the wrapper's field. It binds on whatever unit is
// active and leaves that unit with no texture bound.
GLint textureWidth(GLuint texture) {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    return width;
}

TEST_F(GLHelpers, EnsureKeepsAMatchingTargetAndRenewsOnAnyChange) {
    qx::RenderTarget target;
    ASSERT_TRUE(target.ensure(8, 4, GL_RGBA8, false));
    const GLuint framebuffer = target.framebuffer, texture = target.colour.id;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Fills the target with red, so a later read can tell whether its contents were kept.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // This call differs only in its last argument. It keeps both names and the red contents.
    ASSERT_TRUE(target.ensure(8, 4, GL_RGBA8, true));
    EXPECT_EQ(target.framebuffer, framebuffer);
    EXPECT_EQ(target.colour.id, texture);
    std::array<uint8_t, 4> pixel{};
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(pixel[0], 255) << "contents survive an unchanged ensure";

    struct Change {
        int w, h;
        GLenum format;
    } changes[] = {{9, 4, GL_RGBA8}, {9, 5, GL_RGBA8}, {9, 5, GL_R8}, {9, 5, GL_RGBA32F}};
    for (const Change& c : changes) {
        ASSERT_TRUE(target.ensure(c.w, c.h, c.format, false));
        // Checks the width through GL, and the height and format through the wrapper's fields.
        EXPECT_EQ(textureWidth(target.colour.id), c.w);
        EXPECT_EQ(target.colour.height, c.h);
        EXPECT_EQ(target.colour.internalFormat, c.format);
        EXPECT_TRUE(glIsFramebuffer(target.framebuffer));
    }
    target.release();
    EXPECT_EQ(target.framebuffer, 0u);
    EXPECT_EQ(target.colour.id, 0u);
    // Releasing a target that is already released is exercised too.
    target.release();
}

TEST_F(GLHelpers, TextureCreateKeepsItsNameAndReplacesStorage) {
    qx::Texture texture;
    texture.create(4, 4, qx::TextureDesc{GL_R8}, nullptr);
    const GLuint name = texture.id;
    // R8 is one byte per texel, so 7 × 3 texels take 21 bytes, each set to 9.
    const std::vector<uint8_t> bytes(7 * 3, 9);
    qx::TextureDesc repeating{GL_R8};
    repeating.linear = true;
    repeating.clampToEdge = false;
    texture.create(7, 3, repeating, bytes.data());
    // Making new storage keeps the texture name.
    EXPECT_EQ(texture.id, name);
    EXPECT_EQ(textureWidth(name), 7);
    GLint wrap = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
    // With clampToEdge false, the wrap mode read back is GL_REPEAT.
    EXPECT_EQ(wrap, GL_REPEAT);
    texture.release();
    // Release deletes the GL texture and resets the recorded width to 0. A second release follows.
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(texture.width, 0);
    texture.release();
}

TEST_F(GLHelpers, ResetWithNegativeLastUnitTouchesNoTextureUnit) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Leaves a texture bound on unit 2, for the two resets below to act on.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A last unit of -1 must leave unit 2's binding alone.
    qx::resetGLState(0, 0, 0, 5, 6, -1);
    GLint bound = 0, active = 0;
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(texture));
    // A last unit of 2 clears units up to 2 and leaves unit 0 active. The check then looks at unit
    // 2.
    qx::resetGLState(0, 0, 0, 5, 6, 2);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    // Restores unit 0 as active before deleting the texture.
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
}

// Each case gives the FFGL texture as width, height, hardware width and hardware height. 1920 /
// 2048 = 0.9375 and 1080 / 2048 = 0.52734375 are exact in binary, so the floats can be compared
// exactly. A zero hardware size, equal sizes and a null pointer all give 1, 1.
TEST(TextureMaxUV, UsedPartOfAHostTexture) {
    struct Case {
        ffgl::FFGLTextureStruct texture;
        float u, v;
    } cases[] = {
        {{1920, 1080, 2048, 2048, 1}, 0.9375f, 0.52734375f},
        {{1920, 1080, 0, 2048, 1}, 1.0f, 1.0f},
        {{1920, 1080, 2048, 0, 1}, 1.0f, 1.0f},
        {{64, 32, 64, 32, 1}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        auto [u, v] = qx::textureMaxUV(&c.texture);
        EXPECT_EQ(u, c.u);
        EXPECT_EQ(v, c.v);
    }
    auto [u, v] = qx::textureMaxUV(nullptr);
    EXPECT_EQ(u, 1.0f);
    EXPECT_EQ(v, 1.0f);
}

TEST_F(GLHelpers, FullscreenTriangleCoversTheViewportWithUVFromTheBottomLeft) {
    qx::Texture source;
    // 2 × 2 RGBA texels from kCorners, made with the default description.
    source.create(2, 2, qx::TextureDesc{}, kCorners);
    qx::RenderTarget target;
    ASSERT_TRUE(target.ensure(4, 4, GL_RGBA8, false));
    ASSERT_TRUE(program.build(qx::fullscreenVertexSource(),
                              qx::fragmentSource(qx::shaders::qx_copy, false), "copy"));
    qx::FullscreenTriangle triangle;
    triangle.create();

    // In a 4 × 4 target, each source texel covers a 2 × 2 block. Red at the bottom-left pixel
    // therefore shows that UV 0, 0 is the viewport's bottom-left.
    const auto copy = drawCopy(program, source, target, triangle, 0.0f);
    EXPECT_EQ(pixelAt(copy, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(copy, 3, 0), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(copy, 0, 3), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(copy, 3, 3), (std::array<int, 4>{255, 255, 255, 255}));
    // Modes 1 and 2 are each checked at one pixel inside a block.
    EXPECT_EQ(pixelAt(drawCopy(program, source, target, triangle, 1.0f), 2, 2),
              (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(drawCopy(program, source, target, triangle, 2.0f), 1, 1),
              (std::array<int, 4>{0, 0, 0, 255}));

    triangle.release();
    // Release resets the vertex array name to 0.
    EXPECT_EQ(triangle.vertexArray, 0u);
    target.release();
    source.release();
}

// Twenty boxes on a 40 × 8 target, one per pair of columns: drawn one per draw and as many per
// draw as the context allows (more than one instanced draw on llvmpipe), each time after a program
// that chooses no viewport has drawn, exactly the boxes' pixels change.
TEST_F(GLHelpers, DrawingUnderScissorsCoversExactlyTheBoxes) {
    qx::RenderTarget target;
    ASSERT_TRUE(target.ensure(40, 8, GL_RGBA8, false));
    qx::FullscreenTriangle triangle;
    triangle.create();
    std::vector<std::array<GLint, 4>> boxes;
    // Box k starts at column 2k and row k % 8, is one column wide and reaches the top row. For k =
    // 9 it is column 18, rows 1 to 7.
    for (int k = 0; k < 20; ++k)
        boxes.push_back({2 * k, k % 8, 1, 8 - k % 8});
    // The largest number of boxes this context draws in one draw. Here it is asked for before any
    // logging is set up.
    const int most = qx::scissorBoxesPerDraw();
    if (testsupport::llvmpipeDrawsSeveralBoxes()) {
        EXPECT_GT(most, 1) << "llvmpipe chooses a viewport per instance";
    }
    // Built with the default vertex source. This is the program that chooses no viewport and draws
    // just before the boxed draw.
    qx::Program plain;
    ASSERT_TRUE(
        plain.build(qx::fullscreenVertexSource(), qx::fragmentSource(kOneUniform, false), "plain"));
    // Runs once with one box per draw and once with the most allowed. If the most is 1, both
    // passes are the same.
    for (const int perDraw : {1, most}) {
        ASSERT_TRUE(program.build(qx::fullscreenVertexSource(perDraw),
                                  qx::fragmentSource(kOneUniform, false), "under-scissors"));
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, 40, 8);
        // Fills the whole target with 0 through the plain program, which also sets up the order of
        // draws under test.
        glUseProgram(plain.id());
        glUniform1f(plain.uniform("uY"), 0.0f);
        triangle.draw();
        glUseProgram(program.id());
        glUniform1f(program.uniform("uY"), 1.0f);
        // Scissor testing must be on for the boxes to clip the draw.
        glEnable(GL_SCISSOR_TEST);
        triangle.drawUnderScissors(boxes.data(), int(boxes.size()), perDraw);
        glDisable(GL_SCISSOR_TEST);
        std::vector<uint8_t> pixels(40 * 8 * 4);
        glReadPixels(0, 0, 40, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Covered pixels are the even columns at or above their box's first row. For
                // example, x 18 is box 9, so rows 1 to 7. Only the red byte is checked.
                const bool inside = x % 2 == 0 && y >= (x / 2) % 8;
                EXPECT_EQ(pixels[size_t(y * 40 + x) * 4], inside ? 255 : 0)
                    << "pixel " << x << ", " << y << " with " << perDraw << " boxes per draw";
            }
        }
        // Clears the state between passes, before the program is rebuilt.
        qx::resetGLState(0, 0, 0, 40, 8, 0);
    }
    plain.release();
    triangle.release();
    target.release();
}

// A context that falls back to one box per draw says so once, with the reason; one that draws
// several says nothing. The 4.1 profile and zink take the two fallbacks.
TEST_F(GLHelpers, FallingBackToOneBoxPerDrawIsLoggedOnceWithTheReason) {
    SetLogCallback(collectLog);
    logLines.clear();
    // Asking for the count is what may log the fallback line.
    const int boxes = qx::scissorBoxesPerDraw();
    if (boxes > 1) {
        // gtest builds the message only on failure, so logLines[0] is read only when the list is
        // not empty.
        EXPECT_TRUE(logLines.empty()) << logLines[0];
        return;
    }
    ASSERT_EQ(logLines.size(), 1u);
    // The expected reason depends on whether the extension is present.
    const char* reason = GLEW_ARB_shader_viewport_layer_array
                             ? "draws several scissor boxes per draw wrongly"
                             : "no GL_ARB_shader_viewport_layer_array";
    EXPECT_NE(logLines[0].find(reason), std::string::npos) << logLines[0];
}

// Each instance of one draw through its own viewport and scissor box, right after a program that
// chooses no viewport has drawn, covers what one draw per box covers. zink in Mesa 22.3 draws
// instance 0 alone here, which is why the module checks this at instantiation.
TEST_F(GLHelpers, InstancesChooseTheirViewportAfterAPlainDraw) {
    if (!GLEW_ARB_shader_viewport_layer_array)
        GTEST_SKIP() << "needs GL_ARB_shader_viewport_layer_array";
    GLint viewports = 0;
    glGetIntegerv(GL_MAX_VIEWPORTS, &viewports);
    // Checks two boxes and also up to 16, capped at the context's viewport count.
    for (const int perDraw : {2, std::min(int(viewports), 16)})
        EXPECT_TRUE(qx::drawsBoxesPerInstance(perDraw)) << perDraw << " boxes per draw";
    qx::resetGLState(0, 0, 0, 1, 1, 0);
}

// Each wrapper is moved, by construction or by assignment, and the emptied source released: had
// the move copied the name, that release would delete what the new holder draws with.
TEST_F(GLHelpers, AMovedFromWrapperReleasesNothingAndTheNewHolderStillDraws) {
    qx::Texture firstSource;
    firstSource.create(2, 2, qx::TextureDesc{}, kCorners);
    qx::RenderTarget firstTarget;
    ASSERT_TRUE(firstTarget.ensure(4, 4, GL_RGBA8, false));
    qx::Program firstCopy;
    ASSERT_TRUE(firstCopy.build(qx::fullscreenVertexSource(),
                                qx::fragmentSource(qx::shaders::qx_copy, false), "copy"));
    qx::FullscreenTriangle firstTriangle;
    firstTriangle.create();
    // Draws once through the original holders, so every object is in use before it is moved.
    drawCopy(firstCopy, firstSource, firstTarget, firstTriangle, 0.0f);

    // Moves by construction for the texture and program, and by assignment for the target and
    // triangle.
    qx::Texture source(std::move(firstSource));
    qx::RenderTarget target;
    target = std::move(firstTarget);
    qx::Program copy(std::move(firstCopy));
    qx::FullscreenTriangle triangle;
    triangle = std::move(firstTriangle);

    // Every moved-from wrapper is left empty, and the program reports Empty.
    EXPECT_EQ(firstSource.id, 0u);
    EXPECT_EQ(firstSource.width, 0);
    EXPECT_EQ(firstTarget.framebuffer, 0u);
    EXPECT_EQ(firstTarget.colour.id, 0u);
    EXPECT_EQ(firstCopy.id(), 0u);
    EXPECT_EQ(firstCopy.poll(), qx::Program::State::Empty);
    EXPECT_EQ(firstTriangle.vertexArray, 0u);
    // Releasing the emptied wrappers must delete nothing the new holders use, as the checks below
    // confirm.
    firstSource.release();
    firstTarget.release();
    firstCopy.release();
    firstTriangle.release();

    EXPECT_TRUE(glIsTexture(source.id));
    EXPECT_TRUE(glIsFramebuffer(target.framebuffer));
    EXPECT_TRUE(glIsTexture(target.colour.id));
    EXPECT_TRUE(glIsProgram(copy.id()));
    EXPECT_EQ(copy.poll(), qx::Program::State::Ready);
    EXPECT_TRUE(glIsVertexArray(triangle.vertexArray));
    const auto pixels = drawCopy(copy, source, target, triangle, 0.0f);
    EXPECT_EQ(pixelAt(pixels, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 3, 3), (std::array<int, 4>{255, 255, 255, 255}));
    // Drawing through the moved objects raised no GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A holder that already owns an object gives it up when another is moved in.
    qx::Texture held;
    held.create(1, 1, qx::TextureDesc{}, kCorners);
    const GLuint heldName = held.id, sourceName = source.id;
    held = std::move(source);
    // Moving into a holder deleted the texture it already held.
    EXPECT_FALSE(glIsTexture(heldName));
    EXPECT_EQ(held.id, sourceName);

    held.release();
    target.release();
    copy.release();
    triangle.release();
    // Releasing the new holder deletes the name that came from the original source.
    EXPECT_FALSE(glIsTexture(sourceName));
}

// The label picture's rows are 7 bytes, no multiple of the default unpack alignment of 4.
TEST_F(GLHelpers, UploadReplacesEveryTexelAndRemakesTheMipmaps) {
    // The bytes are 1, 11, ..., 201, so all 21 are distinct and fit in a byte. Any texel out of
    // place shows up.
    std::vector<uint8_t> bytes(7 * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(10 * i + 1);
    qx::Texture labels;
    labels.create(7, 3, qx::TextureDesc{GL_R8}, nullptr);
    // The 7-byte rows do not divide by 4, so the upload has to send them without padding for the
    // read below to match.
    labels.upload(bytes.data());
    std::vector<uint8_t> read(bytes.size(), 0);
    glBindTexture(GL_TEXTURE_2D, labels.id);
    // A pack alignment of 1 makes the read-back rows 7 bytes, like the source. Alignment 4 is
    // restored right after.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, read.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(read, bytes);

    qx::TextureDesc mipmapped;
    mipmapped.mipmaps = true;
    qx::Texture picture;
    const std::vector<uint8_t> black(2 * 2 * 4, 0), white(2 * 2 * 4, 255);
    picture.create(2, 2, mipmapped, black.data());
    // Uploading white over black must also rebuild the mipmaps.
    picture.upload(white.data());
    std::array<uint8_t, 4> level1{};
    glBindTexture(GL_TEXTURE_2D, picture.id);
    // Level 1 of a 2 × 2 texture is 1 × 1, so 4 bytes are read.
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(level1, (std::array<uint8_t, 4>{255, 255, 255, 255}))
        << "the 1 × 1 level is made from the new texels";

    qx::Texture none;
    // Upload on a texture that was never created leaves no texture bound and raises no GL error.
    none.upload(white.data());
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "an empty texture uploads nothing";

    labels.release();
    picture.release();
}

} // namespace

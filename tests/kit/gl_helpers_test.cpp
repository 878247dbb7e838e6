// The GL wrappers on a real context, checked by querying GL and by drawing and reading back.
#include "gl/fullscreen_triangle.h"
#include "gl/gl_state.h"
#include "gl/program.h"
#include "gl/render_target.h"
#include "gl/shader_source.h"
#include "module_gl_test.h"
#include "plug_main_call.h"
#include "qx_framework_shaders.h"

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace kittest;

namespace {

std::vector<std::string> logLines;
void FFGL_CALL collectLog(const char* line) {
    logLines.emplace_back(line);
}

const char* kTwoUniforms = R"(
uniform float uX;
uniform float uY;
out vec4 fragColor;
void main() { fragColor = vec4(uX, uY, 0.0, 1.0); }
)";
const char* kOneUniform = R"(
uniform float uY;
out vec4 fragColor;
void main() { fragColor = vec4(uY); }
)";

class GLHelpers : public testsupport::ModuleGlTest {
protected:
    void TearDown() override {
        program.release();
        SetLogCallback(nullptr);
    }

    // Names a fresh build would take: a failed build must leave none of them alive.
    std::array<GLuint, 2> probeNames() {
        GLuint shader = glCreateShader(GL_VERTEX_SHADER);
        GLuint prog = glCreateProgram();
        glDeleteShader(shader);
        glDeleteProgram(prog);
        return {shader, prog};
    }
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
    const GLuint first = program.id();
    const GLint yBefore = program.uniform("uY");
    ASSERT_TRUE(program.build(qx::fullscreenVertexSource(), qx::fragmentSource(kOneUniform, false),
                              "second"));
    EXPECT_FALSE(glIsProgram(first));
    const GLint yAfter = glGetUniformLocation(program.id(), "uY");
    ASSERT_NE(yBefore, yAfter) << "the two programs must place uY differently for this check";
    EXPECT_EQ(program.uniform("uY"), yAfter);
}

TEST_F(GLHelpers, MissingUniformsAreCachedAsMinusOne) {
    ASSERT_TRUE(program.build(qx::fullscreenVertexSource(), qx::fragmentSource(kOneUniform, false),
                              "cache"));
    EXPECT_EQ(program.uniform("uAbsent"), -1);
    EXPECT_EQ(program.uniform("uAbsent"), -1);
    glUseProgram(program.id());
    glUniform1f(program.uniform("uAbsent"), 3.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "setting location -1 is ignored";
    glUseProgram(0);
}

TEST_F(GLHelpers, AFailingFragmentStageLeavesNothingAndLogsTheExactLine) {
    SetLogCallback(collectLog);
    logLines.clear();
    const auto probe = probeNames();
    EXPECT_FALSE(program.build(qx::fullscreenVertexSource(),
                               qx::fragmentSource("\nvoid main() { undefined_call(); }\n", true),
                               "broken"));
    EXPECT_EQ(program.id(), 0u);
    EXPECT_FALSE(program.log().empty());
    ASSERT_EQ(logLines.size(), 1u);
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
    const auto settle = [](qx::Program& p) {
        qx::Program::State state = p.poll();
        for (int i = 0; i < 5000 && state == qx::Program::State::Pending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state = p.poll();
        }
        return state;
    };
    EXPECT_EQ(program.poll(), qx::Program::State::Empty);
    const auto probe = probeNames();
    program.start(qx::fullscreenVertexSource(),
                  qx::fragmentSource("\nvoid main() { undefined_call(); }\n", true), "broken");
    EXPECT_EQ(settle(program), qx::Program::State::Failed);
    EXPECT_EQ(program.poll(), qx::Program::State::Failed);
    EXPECT_EQ(program.id(), 0u);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0], ("QovexiaKit shader 'broken' failed: " + program.log()).substr(0, 1023));
    expectNoObjectsAfter(probe);

    program.start(qx::fullscreenVertexSource(), qx::fragmentSource(kOneUniform, false), "good");
    EXPECT_EQ(settle(program), qx::Program::State::Ready);
    EXPECT_NE(program.id(), 0u);
    EXPECT_NE(program.uniform("uY"), -1);
    EXPECT_EQ(logLines.size(), 1u);
    program.release();
    EXPECT_EQ(program.poll(), qx::Program::State::Empty);
}

TEST_F(GLHelpers, ShaderSourcesAreAssembledInOrder) {
    const std::string with = qx::fragmentSource("\nBODY", true);
    const std::string without = qx::fragmentSource("\nBODY", false);
    EXPECT_EQ(with.rfind("#version 410 core\n", 0), 0u);
    EXPECT_NE(with.find("float qxLuma(vec3 c)"), std::string::npos);
    EXPECT_EQ(with.substr(with.size() - 5), "\nBODY");
    EXPECT_EQ(without, "#version 410 core\n\nBODY");
    EXPECT_EQ(qx::fullscreenVertexSource().rfind("#version 410 core\n\n", 0), 0u);
    EXPECT_EQ(qx::fragmentSource("\nBODY", false, "#define A 1\n"),
              "#version 410 core\n#define A 1\n\nBODY");
}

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
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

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
        EXPECT_EQ(textureWidth(target.colour.id), c.w);
        EXPECT_EQ(target.colour.height, c.h);
        EXPECT_EQ(target.colour.internalFormat, c.format);
        EXPECT_TRUE(glIsFramebuffer(target.framebuffer));
    }
    target.release();
    EXPECT_EQ(target.framebuffer, 0u);
    EXPECT_EQ(target.colour.id, 0u);
    target.release();
}

TEST_F(GLHelpers, TextureCreateKeepsItsNameAndReplacesStorage) {
    qx::Texture texture;
    texture.create(4, 4, GL_R8, GL_RED, GL_UNSIGNED_BYTE, nullptr, false, false, true);
    const GLuint name = texture.id;
    const std::vector<uint8_t> bytes(7 * 3, 9);
    texture.create(7, 3, GL_R8, GL_RED, GL_UNSIGNED_BYTE, bytes.data(), true, false, false);
    EXPECT_EQ(texture.id, name);
    EXPECT_EQ(textureWidth(name), 7);
    GLint wrap = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(wrap, GL_REPEAT);
    texture.release();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(texture.width, 0);
    texture.release();
}

TEST_F(GLHelpers, ResetWithNegativeLastUnitTouchesNoTextureUnit) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, texture);
    qx::resetGLState(0, 0, 0, 5, 6, -1);
    GLint bound = 0, active = 0;
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(texture));
    qx::resetGLState(0, 0, 0, 5, 6, 2);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
}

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
    // A 2 × 2 picture: red bottom-left, green bottom-right, blue top-left, white top-right.
    const uint8_t picture[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    qx::Texture source;
    source.create(2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, picture, false, false, true);
    qx::RenderTarget target;
    ASSERT_TRUE(target.ensure(4, 4, GL_RGBA8, false));
    ASSERT_TRUE(program.build(qx::fullscreenVertexSource(),
                              qx::fragmentSource(qx::shaders::qx_copy, false), "copy"));
    qx::FullscreenTriangle triangle;
    triangle.create();

    auto drawMode = [&](float mode) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, 4, 4);
        glUseProgram(program.id());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source.id);
        glUniform1i(program.uniform("uTex"), 0);
        glUniform2f(program.uniform("uMaxUV"), 1.0f, 1.0f);
        glUniform1f(program.uniform("uMode"), mode);
        triangle.draw();
        std::vector<uint8_t> pixels(4 * 4 * 4);
        glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        qx::resetGLState(0, 0, 0, 4, 4, 0);
        return pixels;
    };
    auto at = [](const std::vector<uint8_t>& p, int x, int y) {
        const uint8_t* px = &p[(y * 4 + x) * 4];
        return std::array<int, 4>{px[0], px[1], px[2], px[3]};
    };
    const auto copy = drawMode(0.0f);
    EXPECT_EQ(at(copy, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(copy, 3, 0), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(at(copy, 0, 3), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(copy, 3, 3), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(at(drawMode(1.0f), 2, 2), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(at(drawMode(2.0f), 1, 1), (std::array<int, 4>{0, 0, 0, 255}));

    triangle.release();
    EXPECT_EQ(triangle.vertexArray, 0u);
    target.release();
    source.release();
}

} // namespace

#include "scissor_boxes.h"

#include "fullscreen_triangle.h"
#include "gl_api.h"
#include "kit/log.h"
#include "program.h"
#include "render_target.h"
#include "shader_source.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace qx {

namespace {

constexpr const char* kColourBody = "uniform vec4 uColour;\n"
                                    "out vec4 fragColour;\n"
                                    "void main() { fragColour = uColour; }\n";

} // namespace

// The pattern is 2n × 2 pixels: a plain program fills it blue, then red goes under n one-pixel
// boxes on the even columns, in the top row by one instanced draw and in the bottom row by n
// draws. The plain draw first is what exposes a driver that keeps only the first viewport after
// a vertex stage without gl_ViewportIndex (zink in Mesa 22.3 draws instance 0 alone then).
bool drawsBoxesPerInstance(int boxesPerDraw) {
    const int n = boxesPerDraw, width = 2 * n;
    Program plain, perInstance;
    RenderTarget target;
    FullscreenTriangle triangle;
    bool same = false;
    if (plain.build(fullscreenVertexSource(), fragmentSource(kColourBody, false), "box-check") &&
        perInstance.build(fullscreenVertexSource(n), fragmentSource(kColourBody, false),
                          "box-check-per-instance") &&
        target.ensure(width, 2, GL_RGBA8, false)) {
        triangle.create();
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, width, 2);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glUseProgram(plain.id());
        glUniform4f(plain.uniform("uColour"), 0, 0, 1, 1);
        triangle.draw();

        glUseProgram(perInstance.id());
        glUniform4f(perInstance.uniform("uColour"), 1, 0, 0, 1);
        std::vector<std::array<GLint, 4>> boxes(size_t(2 * n));
        for (int k = 0; k < n; ++k) {
            boxes[size_t(k)] = {2 * k, 1, 1, 1};
            boxes[size_t(n + k)] = {2 * k, 0, 1, 1};
        }
        glEnable(GL_SCISSOR_TEST);
        triangle.drawUnderScissors(&boxes[0], n, n);
        triangle.drawUnderScissors(&boxes[size_t(n)], n, 1);
        glDisable(GL_SCISSOR_TEST);

        std::vector<uint8_t> pixels(size_t(width) * 2 * 4);
        glReadPixels(0, 0, width, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        same = true;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
                const bool red = x % 2 == 0;
                same = same && p[0] == (red ? 255 : 0) && p[2] == (red ? 0 : 255);
            }
        }
    }
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    triangle.release();
    target.release();
    perInstance.release();
    plain.release();
    return same;
}

namespace {

// Every instance on the same driver finds the same answer, so a host's console gets each reason
// once per process, not once per instantiation. Process-wide on purpose; any thread.
std::atomic<bool> toldNoExtension{false};
std::atomic<bool> toldWrongBoxes{false};

} // namespace

int scissorBoxesPerDraw() {
    if (!GLEW_ARB_shader_viewport_layer_array) {
        if (!toldNoExtension.exchange(true))
            logToHost(
                "QovexiaKit: no GL_ARB_shader_viewport_layer_array; one scissor box per draw");
        return 1;
    }
    GLint viewports = 0;
    glGetIntegerv(GL_MAX_VIEWPORTS, &viewports);
    const int most = std::clamp(int(viewports), 1, 16);
    if (most == 1 || drawsBoxesPerInstance(most)) return most;
    if (!toldWrongBoxes.exchange(true)) {
        logToHost("QovexiaKit: %s draws several scissor boxes per draw wrongly; one box per draw",
                  reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    }
    return 1;
}

} // namespace qx

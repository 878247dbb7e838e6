#include "analysis_variants.h"

#include "gl/render_target.h"
#include "gl/shader_source.h"
#include "panefill_effect_shaders.h"

#include <algorithm>
#include <string>

namespace panefill {

namespace {

void start(qx::Program& program, int windowFrom) {
    program.start(qx::fullscreenVertexSource(),
                  qx::fragmentSource(shaders::panefill_analyze, true,
                                     "#define PF_MODE " + std::to_string(windowFrom) + "\n"),
                  "panefill-analyze-mode");
}

} // namespace

bool AnalysisVariants::prepare(int windowFrom, const qx::FullscreenTriangle& triangle) {
    windowFrom = std::clamp(windowFrom, 0, 3);
    qx::Program& program = modes_[size_t(windowFrom)];
    start(program, windowFrom);
    if (program.poll() != qx::Program::State::Ready) return false;

    qx::RenderTarget target;
    qx::Texture picture;
    const uint8_t texel[4] = {0, 0, 0, 0};
    picture.create(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, texel, true, false, true);
    if (target.ensure(1, 1, GL_RGBA8, false)) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, 1, 1);
        glUseProgram(program.id());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, picture.id);
        glUniform1i(program.uniform("uSrc"), 0);
        triangle.draw();
        glFinish();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    target.release();
    picture.release();
    return true;
}

qx::Program* AnalysisVariants::find(int windowFrom) {
    windowFrom = std::clamp(windowFrom, 0, 3);
    qx::Program& program = modes_[size_t(windowFrom)];
    if (program.poll() == qx::Program::State::Empty) start(program, windowFrom);
    return program.poll() == qx::Program::State::Ready ? &program : nullptr;
}

void AnalysisVariants::release() {
    for (qx::Program& p : modes_)
        p.release();
}

} // namespace panefill

/*
 * Sets the target, GL state and uniforms, then draws one full-screen triangle that writes every
 * texel of the grid.
 */
#include "analysis_pass.h"

namespace panefill {

void drawAnalysis(qx::Program& analyze, const qx::FullscreenTriangle& triangle,
                  const qx::RenderTarget& target, const AnalysisInputs& in) {
    const int gridW = target.colour.width;
    const int gridH = target.colour.height;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, gridW, gridH);
    glDisable(GL_BLEND);
    glUseProgram(analyze.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, in.frameClip);
    glUniform1i(analyze.uniform("uSrc"), 0);
    glUniform2f(analyze.uniform("uSrcUV"), in.srcUV.first, in.srcUV.second);
    // uDet carries the mode, the threshold and one texel's UV step: a 64-by-32 grid gives 1/64 and
    // 1/32.
    glUniform4f(analyze.uniform("uDet"), float(in.windowFrom), in.threshold, 1.0f / gridW,
                1.0f / gridH);
    triangle.draw();
}

} // namespace panefill

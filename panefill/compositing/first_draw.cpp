/*
 * Makes a throwaway 1 × 1 target and 1 × 1 textures, and binds them as the program's samplers
 * expect. It then draws once and waits for the draw with glFinish. Afterwards it unbinds and frees
 * everything, including when the target could not be made.
 */
#include "first_draw.h"

#include "compositing_pass.h"
#include "gl/render_target.h"
#include "gl/uniform_buffer.h"

#include <cstdint>

namespace panefill {

void drawOnce(qx::Program& program, const qx::FullscreenTriangle& triangle, int units) {
    qx::RenderTarget target;
    qx::Texture picture;
    qx::Texture labels;
    qx::UniformBuffer windows;
    // One zero texel fills both textures; the picture is filtered linearly and the labels are
    // GL_R8.
    const uint8_t texel[4] = {0, 0, 0, 0};
    qx::TextureDesc pictureDesc;
    pictureDesc.linear = true;
    picture.create(1, 1, pictureDesc, texel);
    labels.create(1, 1, qx::TextureDesc{GL_R8}, texel);
    // If the target cannot be made nothing is drawn, but the unbinding and releases below still
    // run.
    if (target.ensure(1, 1, GL_RGBA8, false)) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, 1, 1);
        glUseProgram(program.id());
        // Units 0 and 1 both sample the picture. Indexing this array keeps units at no more than
        // 3.
        const GLuint textures[3] = {picture.id, picture.id, labels.id};
        for (int unit = 0; unit < units; ++unit) {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
        }
        if (units == 1) {
            glUniform1i(program.uniform("uSrc"), 0);
        } else {
            glUniform1i(program.uniform("uDst"), 0);
            glUniform1i(program.uniform("uSrc"), 1);
            glUniform1i(program.uniform("uLabel"), 2);
            // A value-initialised SlotUniforms backs the Windows block, so the program reads a
            // buffer of defined contents.
            const SlotUniforms none{};
            windows.create(sizeof none);
            windows.upload(&none);
            program.bindUniformBlock("Windows", kWindowsBinding);
            glBindBufferBase(GL_UNIFORM_BUFFER, kWindowsBinding, windows.id);
        }
        triangle.draw();
        glFinish();
    }
    // Unbinding from the highest unit down leaves unit 0 active.
    for (int unit = units - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, kWindowsBinding, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    windows.release();
    target.release();
    picture.release();
    labels.release();
}

} // namespace panefill

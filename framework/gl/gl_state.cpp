/*
 * Helpers for the handover between host and effect rendering. resetGLState puts back the bindings
 * and fixed-function state a host expects. readHostTarget and restoreHostTarget save and restore
 * the host's framebuffer bindings and viewport around GL object creation. textureMaxUV derives the
 * texture coordinates that cover the used part of a host texture.
 */
#include "gl_state.h"

namespace qx {

void resetGLState(GLuint framebuffer, GLint x, GLint y, GLsizei width, GLsizei height,
                  int lastUnit) {
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // A negative lastUnit skips the loop; unit 0 is made active after it in every case.
    for (int unit = lastUnit; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    // Binding GL_FRAMEBUFFER sets both the draw and the read binding to framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(x, y, width, height);
}

HostTarget readHostTarget() {
    HostTarget target;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &target.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, target.viewport);
    return target;
}

void restoreHostTarget(const HostTarget& target) {
    // GL reports bindings as GLint, so they are cast back to names here.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target.drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(target.readFramebuffer));
    glViewport(target.viewport[0], target.viewport[1], target.viewport[2], target.viewport[3]);
}

std::pair<float, float> textureMaxUV(const ffgl::FFGLTextureStruct* texture) {
    if (!texture || texture->HardwareWidth == 0 || texture->HardwareHeight == 0) return {1.f, 1.f};
    // Example: 640×360 used in a 1024×512 texture gives (0.625, 0.703125).
    return {static_cast<float>(texture->Width) / static_cast<float>(texture->HardwareWidth),
            static_cast<float>(texture->Height) / static_cast<float>(texture->HardwareHeight)};
}

} // namespace qx

#pragma once

#include "ffgl_abi.h"
#include "gl_api.h"

#include <utility>

namespace qx {

// Hands the context back in the state hosts expect: no program, vertex array or array buffer,
// no 2D texture on units lastUnit..0 (none touched when lastUnit < 0), unit 0 active, blending
// off with (ONE, ZERO) and ADD, the given framebuffer bound and the given viewport.
void resetGLState(GLuint framebuffer, GLint x, GLint y, GLsizei width, GLsizei height,
                  int lastUnit);

// The host's framebuffer bindings and viewport. Read only on the rare calls that build or release
// an instance's GL objects, which start from whatever the host had bound; frames know the host
// target from the frame record and the instance's viewport and never query it.
struct HostTarget {
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
};
HostTarget readHostTarget();
void restoreHostTarget(const HostTarget& target);

// The used part of a host texture: (Width / HardwareWidth, Height / HardwareHeight), or (1, 1)
// when the description is absent or a hardware size is 0.
std::pair<float, float> textureMaxUV(const ffgl::FFGLTextureStruct* texture);

} // namespace qx

#include "gl_errors.h"

#include <cstdio>

namespace qxhost {

void drainGLErrors() {
    // Bounded: a lost context may report an error forever.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

std::string takeGLError(const char* step) {
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR) return {};
    drainGLErrors();
    char text[160];
    std::snprintf(text, sizeof text, "%s: GL error 0x%04X", step, static_cast<unsigned>(first));
    return text;
}

} // namespace qxhost

/*
 * Reads the current context's GL version, profile mask and renderer, and turns a context below 4.1
 * or without the core profile bit into a readable reason.
 */
#include "context_version.h"

#include "host_gl.h"

#include <cstdio>

namespace qxhost {

std::string checkContextVersion(int* major, int* minor, std::string* renderer) {
    GLint profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, major);
    glGetIntegerv(GL_MINOR_VERSION, minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    *renderer = name ? name : "";
    // Folds the version into one number, so 4.1 gives 41 and 4.6 gives 46; a 3.3 context gives 33
    // and fails even with the core bit set.
    if (*major * 10 + *minor >= 41 && (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0) return "";
    char text[128];
    std::snprintf(text, sizeof text,
                  "context is OpenGL %d.%d with profile mask 0x%X, not 4.1+ core", *major, *minor,
                  static_cast<unsigned>(profile));
    return text;
}

} // namespace qxhost

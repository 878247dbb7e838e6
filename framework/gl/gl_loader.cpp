#include "gl_loader.h"

#include "gl_api.h"

#include <mutex>

namespace qx {

namespace {

// Every entry point beyond OpenGL 1.1 that the framework or the effect calls. A loader answer is
// only trusted when all of these are present.
bool requiredEntryPointsLoaded() {
    const void* const entryPoints[] = {
        reinterpret_cast<const void*>(glActiveTexture),
        reinterpret_cast<const void*>(glAttachShader),
        reinterpret_cast<const void*>(glBindBuffer),
        reinterpret_cast<const void*>(glBindFramebuffer),
        reinterpret_cast<const void*>(glBindVertexArray),
        reinterpret_cast<const void*>(glBlendEquation),
        reinterpret_cast<const void*>(glBufferData),
        reinterpret_cast<const void*>(glCheckFramebufferStatus),
        reinterpret_cast<const void*>(glClientWaitSync),
        reinterpret_cast<const void*>(glCompileShader),
        reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glCreateShader),
        reinterpret_cast<const void*>(glDeleteBuffers),
        reinterpret_cast<const void*>(glDeleteFramebuffers),
        reinterpret_cast<const void*>(glDeleteProgram),
        reinterpret_cast<const void*>(glDeleteShader),
        reinterpret_cast<const void*>(glDeleteSync),
        reinterpret_cast<const void*>(glDeleteVertexArrays),
        reinterpret_cast<const void*>(glDetachShader),
        reinterpret_cast<const void*>(glFenceSync),
        reinterpret_cast<const void*>(glFramebufferTexture2D),
        reinterpret_cast<const void*>(glGenBuffers),
        reinterpret_cast<const void*>(glGenerateMipmap),
        reinterpret_cast<const void*>(glGenFramebuffers),
        reinterpret_cast<const void*>(glGenVertexArrays),
        reinterpret_cast<const void*>(glGetProgramInfoLog),
        reinterpret_cast<const void*>(glGetProgramiv),
        reinterpret_cast<const void*>(glGetShaderInfoLog),
        reinterpret_cast<const void*>(glGetShaderiv),
        reinterpret_cast<const void*>(glGetUniformLocation),
        reinterpret_cast<const void*>(glLinkProgram),
        reinterpret_cast<const void*>(glMapBufferRange),
        reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glUniform1f),
        reinterpret_cast<const void*>(glUniform1i),
        reinterpret_cast<const void*>(glUniform1iv),
        reinterpret_cast<const void*>(glUniform2f),
        reinterpret_cast<const void*>(glUniform4f),
        reinterpret_cast<const void*>(glUniform4fv),
        reinterpret_cast<const void*>(glUnmapBuffer),
        reinterpret_cast<const void*>(glUseProgram),
    };
    for (const void* entryPoint : entryPoints)
        if (!entryPoint) return false;
    return true;
}

bool load() {
    // Core profiles list no extensions the old way; without this GLEW skips core entry points.
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    if (status == GLEW_OK) return requiredEntryPointsLoaded();
    // A GLEW built for GLX, running under an EGL context, loads the core entry points and then
    // fails to open an X display for the GLX extensions, which this module never uses. That
    // answer counts as success only when every entry point the module calls was loaded.
    if (status == GLEW_ERROR_NO_GLX_DISPLAY) return requiredEntryPointsLoaded();
    return false;
}

} // namespace

bool loadGLEntryPoints() {
    // Process-wide on purpose: GLEW's entry points are process-wide, and a failure is final.
    static const bool loaded = load();
    return loaded;
}

} // namespace qx

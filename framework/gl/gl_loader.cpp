#include "gl_loader.h"

#include "gl_api.h"
#include "kit/log.h"

#include <cstdio>
#include <mutex>

namespace qx {

namespace {

// A loader answer is only trusted when every entry point the framework and the effect use is
// present.
bool requiredEntryPointsLoaded() {
    const void* const entryPoints[] = {
#define QX_GL_ENTRY_POINT(name) reinterpret_cast<const void*>(name),
#include "gl_entry_points.h"
#undef QX_GL_ENTRY_POINT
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

// The version string rather than GL_MAJOR_VERSION, which a context older than 3.0 does not know.
bool contextVersionSupported() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (version != nullptr && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
        (major > 4 || (major == 4 && minor >= 1)))
        return true;
    logToHost("QovexiaKit: OpenGL %s context; 4.1 core or newer is needed",
              version != nullptr ? version : "(no version)");
    return false;
}

} // namespace qx

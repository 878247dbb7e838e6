// A host that hands the module an OpenGL context older than 4.1, as the legacy profile of a macOS
// host is (2.1), gets no instance and one log line naming the version. Mesa makes such a context
// when told to by MESA_GL_VERSION_OVERRIDE, read as the context is made, so this test runs in a
// process of its own.
#include "gl/gl_api.h"
#include "plug_main_call.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ffgl;
using namespace kittest;

namespace {

std::vector<std::string> logLines;
void FFGL_CALL collectLog(const char* line) {
    logLines.emplace_back(line);
}

TEST(LegacyContext, InstantiationIsRefusedWithOneLogLine) {
    setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_NE(display, EGL_NO_DISPLAY);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    // No attributes: the compatibility profile of the version the driver gives.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(context, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_EQ(version.rfind("2.1", 0), 0u) << version;

    SetLogCallback(collectLog);
    FFGLViewportStruct viewport{0, 0, 16, 16};
    EXPECT_EQ(callNumber(kInstantiateGL, pointerInput(&viewport)), kFail);
    SetLogCallback(nullptr);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("OpenGL " + version + " context"), std::string::npos) << logLines[0];
    EXPECT_NE(logLines[0].find("4.1"), std::string::npos) << logLines[0];

    // The display stays, as the tests' own does: terminating it would unload the driver, and with
    // it the names the leak checker finds the driver's allocations by.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
}

} // namespace

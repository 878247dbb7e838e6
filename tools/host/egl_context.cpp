/*
 * Opens a headless EGL display, initialises it and creates a surfaceless desktop OpenGL 4.1+ core
 * context, then checks the version it actually got. create runs the steps in a fixed order:
 * display, initialise, surfaceless check, API binding, optional config, context, make current,
 * version check. Each failure goes through release, so the object ends up empty. processContext
 * builds one such object per process under std::call_once and keeps the first outcome, either the
 * context or the failure text, for every later caller.
 */
#include "egl_context.h"

#include "context_version.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace qxhost {
namespace {

// Matches whole space-separated words only. In "EGL_X_foo EGL_X", a search for EGL_X rejects the
// first hit, which is followed by '_', and accepts the second. After each hit the scan resumes
// length characters further on.
bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

// Must be called right after the failing EGL call, since eglGetError reports the calling thread's
// last error and resets it.
std::string eglErrorText(const char* step) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", step,
                  static_cast<unsigned>(eglGetError()));
    return text;
}

// EGL 1.5 names the platform call without suffix; older libraries offer only the EXT variant.
EGLDisplay platformDisplay(EGLenum platform, void* nativeDisplay) {
    if (auto core = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(
            eglGetProcAddress("eglGetPlatformDisplay"))) {
        // A null display from the core entry point falls through to the EXT one instead of ending
        // the search.
        if (EGLDisplay d = core(platform, nativeDisplay, nullptr); d != EGL_NO_DISPLAY) return d;
    }
    if (auto ext = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"))) {
        return ext(platform, nativeDisplay, nullptr);
    }
    return EGL_NO_DISPLAY;
}

// Mesa's surfaceless platform first (works with llvmpipe and every Mesa GPU driver), then the
// first device of drivers that expose devices (NVIDIA's among them).
EGLDisplay openHeadlessDisplay(std::string* why) {
    // Client extensions are queried on EGL_NO_DISPLAY. A null list makes both checks false and
    // leads straight to the error text.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
        if (d != EGL_NO_DISPLAY) return d;
    }
    if (hasExtension(clientExtensions, "EGL_EXT_platform_device")) {
        auto queryDevices =
            reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        // Only one device is requested, so count is 0 or 1 and the first enumerated device is the
        // one used.
        if (queryDevices && queryDevices(1, &device, &count) && count > 0) {
            EGLDisplay d = platformDisplay(EGL_PLATFORM_DEVICE_EXT, device);
            if (d != EGL_NO_DISPLAY) return d;
        }
    }
    *why = "no headless EGL display: neither EGL_MESA_platform_surfaceless nor an EGL device "
           "is available (client extensions: " +
           std::string(clientExtensions ? clientExtensions : "none") + ")";
    return EGL_NO_DISPLAY;
}

} // namespace

EglContext::~EglContext() {
    release();
}

void EglContext::release() {
    if (context_ != nullptr) {
        // Unbinding first lets eglDestroyContext free the context at once; a context still current
        // is only marked for deletion.
        if (eglGetCurrentContext() == context_) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display_, context_);
    }
    // The display is not terminated: a platform display is one object per process, and
    // terminating it would destroy the contexts of every other holder too.
    display_ = nullptr;
    context_ = nullptr;
    major_ = minor_ = 0;
    renderer_.clear();
}

// Starts with release, so calling create on a live object drops its previous context first.
bool EglContext::create(std::string* error) {
    release();
    std::string why;
    // Every failure goes through fail, which empties the object, so valid() is false after a
    // failed create.
    auto fail = [&](std::string text) {
        release();
        if (error) *error = std::move(text);
        return false;
    };

    EGLDisplay display = openHeadlessDisplay(&why);
    if (display == EGL_NO_DISPLAY) return fail(why);
    EGLint eglMajor = 0, eglMinor = 0;
    if (!eglInitialize(display, &eglMajor, &eglMinor)) return fail(eglErrorText("eglInitialize"));
    // Stored once initialisation succeeds, so makeCurrent and release can pass this display along
    // with the context.
    display_ = display;

    const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    // Required because the context is made current with EGL_NO_SURFACE for both draw and read.
    if (!hasExtension(displayExtensions, "EGL_KHR_surfaceless_context")) {
        return fail("EGL display lacks EGL_KHR_surfaceless_context");
    }
    // eglBindAPI is per thread. Desktop OpenGL must be bound before eglCreateContext, which
    // otherwise creates an OpenGL ES context.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(eglErrorText("eglBindAPI(EGL_OPENGL_API)"));

    EGLConfig config = EGL_NO_CONFIG_KHR;
    // With EGL_KHR_no_config_context the context is created on EGL_NO_CONFIG_KHR. Otherwise any
    // config that renders desktop OpenGL is taken, whatever its surface types, since no surface is
    // ever made.
    if (!hasExtension(displayExtensions, "EGL_KHR_no_config_context")) {
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                           EGL_DONT_CARE, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
            return fail(eglErrorText("eglChooseConfig (desktop OpenGL)"));
        }
    }

    // Asking for 4.1 core gives the newest core version the driver has (4.5 on llvmpipe).
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        4,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        1,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail(eglErrorText("eglCreateContext (4.1 core)"));
    context_ = context;
    // context_ is stored before makeCurrent, which reads it.
    if (!makeCurrent()) return fail(eglErrorText("eglMakeCurrent (surfaceless)"));

    // The version and profile are read back through GL, because the driver decides what it hands
    // out. A failure here also clears the recorded version and renderer through release.
    if (const std::string fault = checkContextVersion(&major_, &minor_, &renderer_);
        !fault.empty()) {
        return fail(fault);
    }
    return true;
}

bool EglContext::makeCurrent() {
    if (context_ == nullptr) return false;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

EglContext* processContext(std::string* error) {
    // Function-local statics make the first call run create exactly once, even with racing
    // threads. Later calls see the same context pointer or the same failure text.
    static std::once_flag once;
    static EglContext* context = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        auto made = std::make_unique<EglContext>();
        // On success ownership leaves the unique_ptr and the object is never deleted. On failure
        // the unique_ptr deletes it and only the message remains.
        if (made->create(&failure)) context = made.release();
    });
    // error is written only on failure; on success it is left untouched.
    if (context == nullptr && error) *error = failure;
    return context;
}

} // namespace qxhost

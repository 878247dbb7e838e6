/*
 * Builds the Windows headless context in a fixed order: a hidden window and its device context,
 * then a pixel format. A throwaway legacy context is used only to look up
 * wglCreateContextAttribsARB; after that come the core context, GLEW and a version check. Every
 * failure goes through one lambda that releases whatever was built, so the object ends empty.
 * processContext makes one such context per process and keeps either it or the failure text for
 * later calls.
 */
#include "wgl_context.h"

#include "context_version.h"
#include "gl_errors.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cstdio>
#include <memory>
#include <mutex>
#include <windows.h>

namespace qxhost {
namespace {

// From WGL_ARB_create_context and WGL_ARB_create_context_profile.
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;
using CreateContextAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

constexpr wchar_t kWindowClass[] = L"QovexiaHostContextWindow";

// Reads GetLastError, so it must run before any other system call can overwrite it; the legacy
// failure path captures it before deleting the context for that reason.
std::string systemErrorText(const char* step) {
    char text[128];
    std::snprintf(text, sizeof text, "%s failed (Windows error %lu)", step,
                  static_cast<unsigned long>(GetLastError()));
    return text;
}

// Registered once per process; a second registration of the same class would fail.
bool registerWindowClass() {
    // A function-local static runs the lambda once even across threads; a failed registration is
    // remembered too and is not retried.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // CS_OWNDC gives the window a private device context, which keeps its pixel format for the
        // whole life of the window.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

// Every entry point beyond OpenGL 1.1 that the host library and its tests call. GLEW leaves a
// pointer null when the driver does not have the function; calling it would crash far from here.
std::string missingEntryPoints() {
    struct EntryPoint {
        const char* name;
        const void* address;
    };
    const EntryPoint entryPoints[] = {
        {"glActiveTexture", reinterpret_cast<const void*>(glActiveTexture)},
        {"glBindFramebuffer", reinterpret_cast<const void*>(glBindFramebuffer)},
        {"glCheckFramebufferStatus", reinterpret_cast<const void*>(glCheckFramebufferStatus)},
        {"glClearBufferfv", reinterpret_cast<const void*>(glClearBufferfv)},
        {"glDeleteFramebuffers", reinterpret_cast<const void*>(glDeleteFramebuffers)},
        {"glFramebufferTexture2D", reinterpret_cast<const void*>(glFramebufferTexture2D)},
        {"glGenFramebuffers", reinterpret_cast<const void*>(glGenFramebuffers)},
    };
    std::string missing;
    for (const EntryPoint& e : entryPoints) {
        if (e.address != nullptr) continue;
        // Names are joined by commas, e.g. "glClearBufferfv, glGenFramebuffers"; the result is
        // empty when every pointer is set.
        missing += missing.empty() ? "" : ", ";
        missing += e.name;
    }
    return missing;
}

} // namespace

WglContext::~WglContext() {
    release();
}

void WglContext::release() {
    if (context_ != nullptr) {
        // Unbinding first means the thread is not left with a deleted context current.
        if (wglGetCurrentContext() == context_) wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(static_cast<HGLRC>(context_));
    }
    if (deviceContext_ != nullptr) {
        ReleaseDC(static_cast<HWND>(window_), static_cast<HDC>(deviceContext_));
    }
    if (window_ != nullptr) DestroyWindow(static_cast<HWND>(window_));
    window_ = deviceContext_ = context_ = nullptr;
    major_ = minor_ = 0;
    renderer_.clear();
}

bool WglContext::create(std::string* error) {
    release();
    auto fail = [&](std::string text) {
        release();
        if (error) *error = std::move(text);
        return false;
    };

    if (!registerWindowClass()) return fail(systemErrorText("RegisterClassExW"));
    // There is no WS_VISIBLE, so the window never appears; 64×64 is only a size for it to have.
    HWND window = CreateWindowExW(0, kWindowClass, L"",
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 64,
                                  64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return fail(systemErrorText("CreateWindowExW (hidden window)"));
    window_ = window;
    HDC deviceContext = GetDC(window);
    if (deviceContext == nullptr) return fail(systemErrorText("GetDC"));
    deviceContext_ = deviceContext;

    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    const int formatIndex = ChoosePixelFormat(deviceContext, &format);
    if (formatIndex == 0) return fail(systemErrorText("ChoosePixelFormat (RGBA, OpenGL)"));
    // A window's pixel format can be set only once; create always makes a fresh window, so this
    // runs once per window.
    if (!SetPixelFormat(deviceContext, formatIndex, &format)) {
        return fail(systemErrorText("SetPixelFormat"));
    }

    HGLRC legacy = wglCreateContext(deviceContext);
    if (legacy == nullptr) return fail(systemErrorText("wglCreateContext (legacy)"));
    if (!wglMakeCurrent(deviceContext, legacy)) {
        const std::string why = systemErrorText("wglMakeCurrent (legacy)");
        wglDeleteContext(legacy);
        return fail(why);
    }
    // Through void(*)(): the generic function type, whose casts the compiler does not question.
    auto createContextAttribs = reinterpret_cast<CreateContextAttribs>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB")));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (createContextAttribs == nullptr) {
        return fail("the driver has no wglCreateContextAttribsARB, so no core-profile context");
    }

    // Asking for 4.1 core gives the newest core version the driver has (4.5 on llvmpipe).
    // Name and value pairs, ended by a 0 name.
    const int attributes[][2] = {{kContextMajorVersion, 4},
                                 {kContextMinorVersion, 1},
                                 {kContextProfileMask, kContextCoreProfileBit},
                                 {0, 0}};
    // The two-dimensional array is contiguous, so its first element serves as the flat, zero-ended
    // list the call expects.
    HGLRC context = createContextAttribs(deviceContext, nullptr, &attributes[0][0]);
    if (context == nullptr) return fail(systemErrorText("wglCreateContextAttribsARB (4.1 core)"));
    context_ = context;
    // Made current before GLEW so that glewInit and later GL calls load from this context.
    if (!makeCurrent()) return fail(systemErrorText("wglMakeCurrent (4.1 core)"));

    // Core profiles list no extensions the old way; without this GLEW skips core entry points.
    glewExperimental = GL_TRUE;
    if (const GLenum status = glewInit(); status != GLEW_OK) {
        return fail(std::string("GLEW could not load the GL entry points: ") +
                    reinterpret_cast<const char*>(glewGetErrorString(status)));
    }
    // glewInit may leave the error of its extension query pending.
    drainGLErrors();
    if (const std::string missing = missingEntryPoints(); !missing.empty()) {
        return fail("GL entry points missing: " + missing);
    }

    // Fills the version and renderer; a non-empty result is fault text and fails creation.
    if (const std::string fault = checkContextVersion(&major_, &minor_, &renderer_);
        !fault.empty()) {
        return fail(fault);
    }
    return true;
}

bool WglContext::makeCurrent() {
    if (context_ == nullptr) return false;
    return wglMakeCurrent(static_cast<HDC>(deviceContext_), static_cast<HGLRC>(context_)) != FALSE;
}

WglContext* processContext(std::string* error) {
    static std::once_flag once;
    static WglContext* context = nullptr;
    static std::string failure;
    // std::call_once runs creation once even if threads race; later calls only read the stored
    // result.
    std::call_once(once, [] {
        auto made = std::make_unique<WglContext>();
        // On success ownership leaves the unique_ptr and is never reclaimed. On failure the
        // unique_ptr destroys the partial object, and failure keeps the message.
        if (made->create(&failure)) context = made.release();
    });
    // error is written only on failure, with the same message every time.
    if (context == nullptr && error) *error = failure;
    return context;
}

} // namespace qxhost

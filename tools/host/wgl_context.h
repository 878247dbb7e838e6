// A headless OpenGL context for hosts and tests on Windows: WGL on a hidden window.
//
// The context is made current on the thread that creates it; the window is never shown and its
// default framebuffer is never drawn, so everything goes into framebuffer objects, as with EGL.
// This header includes no GL or Windows header.
#pragma once

#include <string>

namespace qxhost {

// An OpenGL 4.1-or-later core-profile context. WGL reaches core profiles only through
// wglCreateContextAttribsARB, which only a current context can look up: a legacy context is made
// on the hidden window for that one look-up and deleted again. The GL entry points beyond 1.1 are
// then loaded through GLEW, and every one the host calls must be there.
// Not copyable or movable: the context stays bound to this object.
// Thread-safety: create, makeCurrent and the destructor belong to the thread that created it (a
// window belongs to its thread); GL calls go to the thread on which the context is current.
class WglContext {
public:
    WglContext() = default;
    WglContext(const WglContext&) = delete;
    WglContext& operator=(const WglContext&) = delete;
    // Releases the context, un-binding it first when it is current, and the window.
    ~WglContext();

    // Creates the window and the context and makes it current on the calling thread. Returns false
    // and fills error (when given) with the step that failed and the system's reason, or the
    // names of missing GL entry points; the object then holds nothing. Never throws.
    bool create(std::string* error);

    // Binds the context to the calling thread. Returns false when there is no context or WGL
    // refuses.
    bool makeCurrent();

    bool valid() const { return context_ != nullptr; }
    // The GL version of the context, e.g. 4 and 5; both 0 before create succeeded.
    int majorVersion() const { return major_; }
    int minorVersion() const { return minor_; }
    // GL_RENDERER of the context, e.g. "llvmpipe (LLVM 15.0.7, 256 bits)".
    const std::string& renderer() const { return renderer_; }

private:
    void release();

    void* window_ = nullptr;        // HWND
    void* deviceContext_ = nullptr; // HDC of the window
    void* context_ = nullptr;       // HGLRC
    int major_ = 0;
    int minor_ = 0;
    std::string renderer_;
};

// One context for the whole process, created on the first call and current on the thread that
// made that call; meant for test programs, whose GL tests all run on the main thread. Deliberately
// process-wide and never destroyed. Returns null and fills error when the context cannot be made;
// every later call gives the same answer.
WglContext* processContext(std::string* error);

} // namespace qxhost

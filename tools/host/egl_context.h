// A headless OpenGL context for hosts and tests: EGL without any window system.
//
// The context is made current on the thread that creates it and has no default framebuffer, so
// everything is drawn into framebuffer objects. This header includes no GL or EGL header, so it
// can sit next to any GL loader (the module's tests use GLEW).
#pragma once

#include <string>

namespace qxhost {

// An OpenGL 4.1-or-later core-profile context on an EGL display of the surfaceless platform
// (Mesa; llvmpipe when no GPU is present), falling back to the first EGL device for drivers that
// offer devices instead. Not copyable or movable: the context stays bound to this object.
// Thread-safety: create, makeCurrent and the destructor belong to one thread at a time; GL calls
// go to the thread on which the context is current.
class EglContext {
public:
    EglContext() = default;
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;
    // Releases the context; it is un-bound first when current on the calling thread.
    ~EglContext();

    // Creates the context and makes it current on the calling thread. Returns false and fills
    // error (when given) with what went wrong; the object then holds nothing. Never throws.
    bool create(std::string* error);

    // Binds the context to the calling thread. Returns false when there is no context or EGL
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

    void* display_ = nullptr;
    void* context_ = nullptr;
    int major_ = 0;
    int minor_ = 0;
    std::string renderer_;
};

// One context for the whole process, created on the first call and current on the thread that
// made that call; meant for test programs, whose GL tests all run on the main thread. Deliberately
// process-wide and never destroyed (EGL tears contexts down at exit). Returns null and fills
// error when the context cannot be made; every later call gives the same answer.
EglContext* processContext(std::string* error);

} // namespace qxhost

/*
 * Snapshots the host's GL state before a module call and reports breaches to a process-wide
 * handler after it. A StateContractCheck lives for one call: the constructor records the state and
 * the destructor compares against it.
 */
#include "state_contract.h"

#include "ffgl_abi.h"
#include "gl_errors.h"
#include "gl_state_check.h"

#include <utility>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <EGL/egl.h>
#endif

namespace qxhost {
namespace {

StateContractHandler& handler() {
    // Never destroyed: a module call may still come from a static destructor.
    static StateContractHandler* const current = new StateContractHandler();
    return *current;
}

std::uint64_t calls = 0;

bool contextCurrent() {
#ifdef _WIN32
    return wglGetCurrentContext() != nullptr;
#else
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
#endif
}

bool touchesGL(uint32_t code) {
    return code == ffgl::kInstantiateGL || code == ffgl::kProcessOpenGL ||
           code == ffgl::kDeinstantiateGL || code == ffgl::kResize;
}

} // namespace

struct StateContractCheck::Before {
    ExpectedHostState host;
    std::vector<std::string> differences;
};

void setStateContractHandler(StateContractHandler next) {
    handler() = std::move(next);
}

std::uint64_t checkedCalls() {
    return calls;
}

StateContractCheck::StateContractCheck(uint32_t code) : code_(code) {
    // With no handler or no current context nothing is recorded, so the destructor does nothing
    // either.
    if (!handler() || !contextCurrent()) return;
    ++calls;
    before_ = new Before();
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    before_->host.framebuffer = static_cast<uint32_t>(framebuffer);
    glGetIntegerv(GL_VIEWPORT, before_->host.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, before_->host.scissorBox);
    before_->host.scissorBoxKnown = true;
    before_->differences = glStateDifferences(before_->host);
    // Drained after the queries, so earlier errors and any raised by the queries themselves are
    // not charged to the module.
    drainGLErrors();
}

StateContractCheck::~StateContractCheck() {
    if (!before_) return;
    const std::string prefix = "code " + std::to_string(code_);
    const std::string error = takeGLError(prefix.c_str());
    if (!error.empty()) handler()(error + " left pending");
    std::vector<std::string> after = glStateDifferences(before_->host);
    // For other calls, a state list identical to the one before counts as no change; any
    // difference reports the whole list.
    if (!touchesGL(code_) && after == before_->differences) after.clear();
    for (const std::string& breach : after)
        handler()(prefix + ": " + breach);
    delete before_;
}

} // namespace qxhost

// The GL state contract checked around every call a host makes into a module.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qxhost {

// Receives one line per breach of the contract, e.g. "code 17: GL_CURRENT_PROGRAM is 3, expected
// 0" or "code 19: GL error 0x0502 left pending".
using StateContractHandler = std::function<void(const std::string& breach)>;

// Turns the checks on (a handler) or off (null, the default) for the whole process. Tests turn
// them on for every call; a test that means to leave GL errors pending for the module turns them
// off. Thread: the host's render thread.
void setStateContractHandler(StateContractHandler handler);

// How many calls were checked since the process started; the current call is counted from the
// start of its check.
std::uint64_t checkedCalls();

// Around one call into the module, when checks are on and a GL context is current: before it,
// clears pending GL errors and notes the host's draw framebuffer, viewport and what already
// differs from the default state; after it, reports every GL error the call left pending and,
// for the calls that may touch GL (instantiate, process, de-instantiate, resize), every state
// that is not the default or the host's, and for any other call every state it changed.
class StateContractCheck {
public:
    explicit StateContractCheck(uint32_t code);
    ~StateContractCheck();
    StateContractCheck(const StateContractCheck&) = delete;
    StateContractCheck& operator=(const StateContractCheck&) = delete;

private:
    struct Before;
    uint32_t code_;
    Before* before_ = nullptr;
};

} // namespace qxhost

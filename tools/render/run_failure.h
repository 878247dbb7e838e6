// How a step of a run fails: the exit code the process ends with and the message told.
#pragma once

#include "exit_codes.h"

#include <string>

namespace qxrender {

struct RunFailure {
    int code = kExitOk;
    std::string message;

    // Records the failure the run ends with; always false, so that a step can return it.
    bool set(int exitCode, std::string text) {
        code = exitCode;
        message = std::move(text);
        return false;
    }
};

} // namespace qxrender

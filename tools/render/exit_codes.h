// The render tool's exit codes: one for each kind of failure, so scripts can tell them apart.
#pragma once

namespace qxrender {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 2,     // the command line cannot be understood
    kExitInput = 3,     // an input is missing or cannot be decoded
    kExitSize = 4,      // an output size that cannot be made
    kExitParameter = 5, // an unknown parameter, label or value
    kExitModule = 6,    // the module cannot be loaded, instantiated or fails a frame
    kExitOutput = 7,    // an output cannot be written
};

} // namespace qxrender

// Where the log lines of loaded modules go.
#pragma once

#include "ffgl_abi.h"

#include <functional>
#include <string>

namespace qxhost {

// Receives one log line of a module, as the module wrote it (no line end added).
using LogSink = std::function<void(const std::string& line)>;

// Sets the receiver of every module's log lines; an empty sink sends them to stderr, one per
// line. Deliberately process-wide: a module's log callback is a bare C function without a user
// pointer, and the same module file loaded twice shares one callback slot.
// Thread-safety: any thread; a line being delivered finishes with the old sink.
void setLogSink(LogSink sink);

// The C function a host registers through a module's SetLogCallback; forwards to the sink.
// A null message is ignored.
extern "C" void qxhostForwardLog(const char* message);

} // namespace qxhost

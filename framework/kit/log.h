#pragma once

#include "ffgl_abi.h"

namespace qx {

// Formats a printf-style message into at most 1023 characters and hands it to the host's log
// callback, if one is set; otherwise the message is dropped. No prefix, line end or time stamp
// is added. Thread-safety: any thread; the callback pointer is read once per message.
void logToHost(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stores the host's log function (null stops logging). Process-wide.
void setLogCallback(ffgl::LogCallback callback);

} // namespace qx

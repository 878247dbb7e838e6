// The headless context of the system the host is built for: EGL on Linux, WGL on Windows. Both
// offer the same operations, and processContext gives the process-wide one.
#pragma once

#ifdef _WIN32
#include "wgl_context.h"
#else
#include "egl_context.h"
#endif

namespace qxhost {

#ifdef _WIN32
using GlContext = WglContext;
#else
using GlContext = EglContext;
#endif

} // namespace qxhost

// The host side's own view of GL errors (private to the host library; includes the host's GL
// declarations, so it must never meet the module's GL loader in one translation unit).
#pragma once

#include "host_gl.h"

#include <string>

namespace qxhost {

// Clears errors left pending by earlier calls, so the next check reports only new ones.
void drainGLErrors();

// Empty when no GL error is pending; otherwise "<step>: GL error 0x0502" for the first one, and
// every pending error is cleared.
std::string takeGLError(const char* step);

} // namespace qxhost

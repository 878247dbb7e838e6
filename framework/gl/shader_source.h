#pragma once

#include <string>

namespace qx {

// "#version 410 core\n" followed by the full-screen vertex stage.
std::string fullscreenVertexSource();

// The version line, the shader prelude when withPrelude is set, then the body (which begins
// with a newline).
std::string fragmentSource(const char* body, bool withPrelude);

} // namespace qx

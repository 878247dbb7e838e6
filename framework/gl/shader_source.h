#pragma once

#include <string>

namespace qx {

// "#version 410 core\n" followed by the full-screen vertex stage.
std::string fullscreenVertexSource();
// The same with one draw's instances each under their own scissor box (FullscreenTriangle::
// drawUnderScissors), when boxesPerDraw is more than 1.
std::string fullscreenVertexSource(int boxesPerDraw);

// The version line, the shader prelude when withPrelude is set, then the body (which begins
// with a newline).
std::string fragmentSource(const char* body, bool withPrelude);

// The same with the given lines (preprocessor definitions, each ending in a newline) right after
// the version line.
std::string fragmentSource(const char* body, bool withPrelude, const std::string& definitions);

} // namespace qx

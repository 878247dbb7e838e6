// The context version the host requires, checked the same way on every system.
#pragma once

#include <string>

namespace qxhost {

// Reads the current context's version and renderer into the out-parameters. Returns an empty
// text when the context is OpenGL 4.1 or newer with the core profile, otherwise why it is not.
// Needs a current context.
std::string checkContextVersion(int* major, int* minor, std::string* renderer);

} // namespace qxhost

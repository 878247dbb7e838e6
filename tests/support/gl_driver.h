// Which GL implementation the tests run on, for the few expectations that differ by driver.
#pragma once

#include "gl/gl_api.h"

#include <cstring>

namespace testsupport {

// llvmpipe is the reference: what it draws is held bit-exact, and it draws several scissor boxes
// per draw. Other drivers are held to the tolerances their tests state. zink over lavapipe names
// llvmpipe too, in brackets after its own name.
inline bool onLlvmpipe() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer != nullptr && std::strncmp(renderer, "llvmpipe", 8) == 0;
}

// llvmpipe with the extension that lets the vertex stage choose a viewport, which a 4.1 profile
// turns off.
inline bool llvmpipeDrawsSeveralBoxes() {
    return onLlvmpipe() && GLEW_ARB_shader_viewport_layer_array;
}

} // namespace testsupport

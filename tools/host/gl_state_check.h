// The GL state a host expects back from every instantiate, process and de-instantiate call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

// What the host had bound when it made the call; everything else must be GL's default.
struct ExpectedHostState {
    uint32_t framebuffer = 0;
    int viewport[4] = {0, 0, 0, 0};
    // The scissor box the host left, which a host that turns the test on without setting a box
    // relies on; not compared unless set.
    bool scissorBoxKnown = false;
    int scissorBox[4] = {0, 0, 0, 0};
};

// Compares the current context with the state hosts rely on: no program, texture unit 0
// active, no 2D texture or sampler on the first 16 units, no vertex array or buffer bound to
// the array, element, uniform, pixel pack/unpack, indirect-draw or transform-feedback points,
// fill mode, no culling, counter-clockwise front faces, blending off with add and one/zero,
// depth test off with less, depth and colour writes on, the scissor test off, and the host's
// framebuffer, viewport and, where known, scissor box. Returns one line per difference, e.g.
// "GL_CURRENT_PROGRAM is 3, expected 0"; empty when the state is as expected. Changes nothing but
// the active texture unit, which it puts back. Thread: the one with the context current.
std::vector<std::string> glStateDifferences(const ExpectedHostState& expected);

} // namespace qxhost

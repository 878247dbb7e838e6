// The largest rectangle under a histogram: the block of cells a run of bars holds together.
// Pure C++, no GL.
#pragma once

#include <cstddef>

namespace panefill {

// A block of bars k0 <= k < k1, each at least height tall; cells = (k1 - k0) × height.
struct Block {
    int cells = 0;
    int k0 = 0;
    int k1 = 0;
    int height = 0;
};

// Whether a holds more cells than b or, as many, is wider: the order in which blocks are chosen.
bool betterBlock(const Block& a, const Block& b);

// The largest block under bars height[0 .. count), the first found on ties of both cells and
// width, by one pass with a stack of bar indices (scratch of count + 1 ints). An empty block
// when every bar is 0. Allocates nothing.
Block largestBlock(const int* height, int count, int* stack);

} // namespace panefill

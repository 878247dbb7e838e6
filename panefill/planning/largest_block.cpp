#include "largest_block.h"

namespace panefill {

bool betterBlock(const Block& a, const Block& b) {
    return a.cells > b.cells || (a.cells == b.cells && a.k1 - a.k0 > b.k1 - b.k0);
}

// Each bar is pushed once; when a lower bar comes, the taller ones on the stack end there, and
// the widest block each can head reaches back to the bar below it on the stack.
Block largestBlock(const int* height, int count, int* stack) {
    Block best;
    int top = 0;
    for (int k = 0; k <= count; ++k) {
        const int bar = k < count ? height[k] : 0;
        while (top > 0 && height[stack[top - 1]] >= bar) {
            const int tall = height[stack[--top]];
            const int left = top > 0 ? stack[top - 1] + 1 : 0;
            const Block block{tall * (k - left), left, k, tall};
            if (tall > 0 && betterBlock(block, best)) best = block;
        }
        stack[top++] = k;
    }
    return best;
}

} // namespace panefill

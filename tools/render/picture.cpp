#include "picture.h"

namespace qxrender {

void premultiply(uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const unsigned a = rgba[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            // Exact rounding of c·a/255 without a division.
            const unsigned t = rgba[c] * a + 128;
            rgba[c] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
        }
    }
}

void unpremultiply(uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const unsigned a = rgba[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            const unsigned v = a == 0 ? 0 : (rgba[c] * 255u + a / 2) / a;
            rgba[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

void premultiply(uint16_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const uint64_t a = rgba[3];
        if (a == 65535) continue;
        for (int c = 0; c < 3; ++c)
            rgba[c] = static_cast<uint16_t>((rgba[c] * a + 32767) / 65535);
    }
}

void unpremultiply(uint16_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const uint64_t a = rgba[3];
        if (a == 65535) continue;
        for (int c = 0; c < 3; ++c) {
            const uint64_t v = a == 0 ? 0 : (rgba[c] * 65535u + a / 2) / a;
            rgba[c] = static_cast<uint16_t>(v > 65535 ? 65535 : v);
        }
    }
}

} // namespace qxrender

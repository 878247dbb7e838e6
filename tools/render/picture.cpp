/*
 * Converts RGBA between premultiplied and straight alpha in place, for 8 and 16 bits a channel.
 * Also copies a Picture out as straight-alpha rows, top row first, for encoders. Every conversion
 * skips opaque pixels, which are the same in both forms.
 */
#include "picture.h"

#include <algorithm>
#include <utility>

namespace qxrender {

void premultiply(uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const unsigned a = rgba[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            // Exact rounding of c·a/255 without a division.
            const unsigned t = rgba[c] * a + 128;
            // With c 200 and a 128: t = 25728, t + (t >> 8) = 25828, and >> 8 gives 100, as
            // 200·128/255 = 100.39 rounds.
            rgba[c] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
        }
    }
}

void unpremultiply(uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const unsigned a = rgba[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            // Adding a/2 before dividing rounds to nearest; a colour above its alpha is clamped: c
            // 100 and a 50 give 510, stored as 255.
            const unsigned v = a == 0 ? 0 : (rgba[c] * 255u + a / 2) / a;
            rgba[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

void premultiply(uint16_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const uint64_t a = rgba[3];
        if (a == 65535) continue;
        // Adding 32767, half of 65535, before dividing rounds to nearest.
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

void straightTopDown(const Picture& picture, uint8_t* out, int outStride, bool bigEndian) {
    const size_t bytes = picture.rowBytes();
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * outStride;
        // Output row y takes row height−1−y from the bottom, which flips the picture; the
        // conversion then works on the copy in out, never on picture.
        std::copy_n(picture.row(picture.height - 1 - y), bytes, row);
        if (!picture.deep) {
            unpremultiply(row, picture.width);
            continue;
        }
        // Deep rows are unpremultiplied while the samples are still in the machine's order, and
        // only afterwards byte-swapped.
        uint16_t* samples = reinterpret_cast<uint16_t*>(row);
        unpremultiply(samples, picture.width);
        if (!bigEndian) continue;
        // Swaps the two bytes of every 16-bit sample in the row.
        for (size_t i = 0; i < bytes; i += 2)
            std::swap(row[i], row[i + 1]);
    }
}

} // namespace qxrender

// The one picture format inside the render tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxrender {

// RGBA8 with premultiplied alpha, as hosts hand pictures to a module and as the module draws
// them; rows bottom first (GL order), so pictures upload and read back without flipping.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width × height × 4 bytes

    void resize(int w, int h) {
        width = w;
        height = h;
        rgba.resize(static_cast<size_t>(w) * h * 4);
    }
    const uint8_t* row(int fromBottom) const {
        return rgba.data() + static_cast<size_t>(fromBottom) * width * 4;
    }
    uint8_t* row(int fromBottom) {
        return rgba.data() + static_cast<size_t>(fromBottom) * width * 4;
    }
};

// Straight alpha to premultiplied, in place: c·a/255 rounded to nearest.
void premultiply(uint8_t* rgba, size_t pixels);

// Premultiplied to straight alpha, in place: c·255/a rounded, at most 255; colour of
// transparent pixels becomes 0.
void unpremultiply(uint8_t* rgba, size_t pixels);

} // namespace qxrender

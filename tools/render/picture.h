// The one picture format inside the render tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxrender {

// RGBA with premultiplied alpha, as hosts hand pictures to a module and as the module draws
// them; rows bottom first (GL order), so pictures upload and read back without flipping. Eight
// bits a channel, or sixteen (deep: uint16_t in the machine's byte order) for sources and
// outputs beyond eight bits.
struct Picture {
    int width = 0;
    int height = 0;
    bool deep = false;
    std::vector<uint8_t> rgba; // width × height × 4 channels of 1 byte, or 2 when deep

    void resize(int w, int h, bool sixteenBits = false) {
        width = w;
        height = h;
        deep = sixteenBits;
        rgba.resize(static_cast<size_t>(w) * h * 4 * (deep ? 2 : 1));
    }
    size_t rowBytes() const { return static_cast<size_t>(width) * 4 * (deep ? 2 : 1); }
    const uint8_t* row(int fromBottom) const { return rgba.data() + fromBottom * rowBytes(); }
    uint8_t* row(int fromBottom) { return rgba.data() + fromBottom * rowBytes(); }
};

// Straight alpha to premultiplied, in place: c·a/255 rounded to nearest.
void premultiply(uint8_t* rgba, size_t pixels);

// Premultiplied to straight alpha, in place: c·255/a rounded, at most 255; colour of
// transparent pixels becomes 0.
void unpremultiply(uint8_t* rgba, size_t pixels);

// The same for sixteen bits a channel, with 65535 for 255.
void premultiply(uint16_t* rgba, size_t pixels);
void unpremultiply(uint16_t* rgba, size_t pixels);

// Straight-alpha RGBA rows, top row first, as PNG and the alpha-carrying codecs store them: of
// bytes, or of 16-bit samples in the machine's order, or big-endian as PNG stores them.
void straightTopDown(const Picture& picture, uint8_t* out, int outStride, bool bigEndian = false);

} // namespace qxrender

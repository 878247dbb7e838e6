// The framebuffer a host renders a module's output into, and its read-back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

enum class OutputFormat { Rgba8, Rgba32F };

// A framebuffer object with one colour texture of the given format; no depth or stencil.
// Ownership: released only by release() (safe on an empty target and twice), never by the
// destructor. Thread: the one on which the GL context is current.
struct OutputTarget {
    uint32_t framebuffer = 0;
    uint32_t texture = 0;
    int width = 0;
    int height = 0;
    OutputFormat format = OutputFormat::Rgba8;

    // Returns false with error filled and the target empty on a bad size, an incomplete
    // framebuffer or a GL error. The colour starts as transparent black.
    bool create(int w, int h, OutputFormat f, std::string* error);
    void release();

    // Fills the whole target with one colour; leaves framebuffer 0 bound.
    void clear(float r, float g, float b, float a);

    // Pixels as width × height × 4 values, the bottom row first (GL order). RGBA8 targets read
    // bytes, RGBA32F targets floats; reading the other kind is converted by GL (floats in 0..1
    // for bytes, bytes scaled to 0..255 and clamped for floats). Empty when the target is empty.
    std::vector<uint8_t> readRgba8() const;
    // The same as readRgba8 into pixels, whose memory is reused when large enough.
    void readRgba8(std::vector<uint8_t>* pixels) const;
    std::vector<float> readRgba32F() const;
};

} // namespace qxhost

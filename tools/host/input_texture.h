// Input pictures as a host hands them to a module: RGBA8 or float textures whose used picture
// may be smaller than the allocated texture.
#pragma once

#include <cstdint>
#include <string>

namespace qxhost {

// An RGBA8 (or RGBA32F) GL_TEXTURE_2D. The picture fills the lower-left width × height texels of a
// texture of hardwareWidth × hardwareHeight; the rest is transparent black. Ownership: released
// only by release() (safe on an empty texture and twice), never by the destructor. Thread: the one
// on which the GL context is current.
struct InputTexture {
    uint32_t handle = 0;
    int width = 0;
    int height = 0;
    int hardwareWidth = 0;
    int hardwareHeight = 0;

    // Creates the texture from rows of width × 4 bytes, the bottom row first (GL order); pixels
    // may be null for a transparent picture. A hardware size of 0, or smaller than the picture,
    // means the picture size. Linear filtering, clamp to edge. Returns false with error filled
    // and the texture empty on a bad size or a GL error.
    bool create(const uint8_t* pixels, int w, int h, std::string* error, int hwWidth = 0,
                int hwHeight = 0);
    // The same for an RGBA32F texture from rows of width × 4 floats, stored as they are: a host
    // may hand out values beyond 0..1, negative ones or NaN.
    bool createFloat(const float* pixels, int w, int h, std::string* error);
    // Replaces the picture (same size, same row order); returns false when the texture is empty.
    bool update(const uint8_t* pixels);
    void release();

private:
    bool allocate(int w, int h, int hwWidth, int hwHeight, bool floats, const void* pixels,
                  std::string* error);
    void upload(const void* pixels, bool floats);
};

} // namespace qxhost

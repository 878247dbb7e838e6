#pragma once

#include "texture.h"

namespace qx {

// A framebuffer with one colour texture. Ownership: released only by release(). Render thread.
struct RenderTarget {
    GLuint framebuffer = 0;
    Texture colour;

    // Keeps the target when size and format already match (so it may be called every frame);
    // otherwise re-creates it. Returns false and leaves the target empty when the framebuffer is
    // not complete.
    bool ensure(int width, int height, GLenum internalFormat, bool linear);
    void release();
};

} // namespace qx

#pragma once

#include "texture.h"

namespace qx {

// A framebuffer with one colour texture. Ownership: released only by release(). Move-only, as
// Texture. Render thread.
struct RenderTarget {
    GLuint framebuffer = 0;
    Texture colour;

    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    RenderTarget(RenderTarget&& other) noexcept;
    // Releases what this target held, then takes other's.
    RenderTarget& operator=(RenderTarget&& other) noexcept;

    // Keeps the target when size and format already match (so it may be called every frame);
    // otherwise re-creates it. Returns false and leaves the target empty when the framebuffer is
    // not complete.
    bool ensure(int width, int height, GLenum internalFormat, bool linear);
    void release();
};

} // namespace qx

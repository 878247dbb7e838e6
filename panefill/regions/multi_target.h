// A framebuffer drawing into several textures of one size and format at once.
#pragma once

#include "gl/texture.h"

#include <vector>

namespace panefill {

// Attachment i is colours[i], draw buffer i. Ownership: owns its framebuffer and textures,
// released only by release(), which is safe to call twice. Render thread only.
struct MultiTarget {
    GLuint framebuffer = 0;
    std::vector<qx::Texture> colours;

    // Keeps the target when size, count and format already match (so it may be called every
    // frame); otherwise re-creates it. Returns false and leaves the target empty when the
    // framebuffer is not complete. Leaves framebuffer 0 bound.
    bool ensure(int width, int height, int count, GLenum internalFormat);
    void release();
};

} // namespace panefill

// A buffer of uniform-block data that draws read at a binding point.
#pragma once

#include "gl_api.h"

#include <cstddef>

namespace qx {

// Ownership: owns its buffer name; released only by release(), never by the destructor.
// Move-only: a move hands the name over and leaves the source empty. Render thread only.
struct UniformBuffer {
    GLuint id = 0;
    std::size_t size = 0;

    UniformBuffer() = default;
    UniformBuffer(const UniformBuffer&) = delete;
    UniformBuffer& operator=(const UniformBuffer&) = delete;
    UniformBuffer(UniformBuffer&& other) noexcept;
    // Releases what this buffer held, then takes other's.
    UniformBuffer& operator=(UniformBuffer&& other) noexcept;

    // Creates the buffer, or re-specifies the storage of the existing name, with bytes bytes of
    // undefined content, for data written every frame. Leaves no buffer bound to
    // GL_UNIFORM_BUFFER.
    void create(std::size_t bytes);
    // Replaces the whole content with size bytes from data. Does nothing without a name. Leaves
    // no buffer bound to GL_UNIFORM_BUFFER.
    void upload(const void* data);
    // Replaces the content, on the GPU, with the RGBA float texels of the bottom rows of
    // framebuffer's colour, width texels a row, bottom row first, as many rows as fill size.
    // Leaves framebuffer bound and no buffer bound to GL_PIXEL_PACK_BUFFER.
    void copyFrom(GLuint framebuffer, int width) const;
    void release();
};

} // namespace qx

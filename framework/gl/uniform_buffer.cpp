/*
 * Wraps one GL buffer name: create allocates size bytes, upload overwrites all of them, copyFrom
 * fills them from a framebuffer on the GPU, and release deletes the name. Each call unbinds its
 * buffer target before returning.
 */
#include "uniform_buffer.h"

#include <utility>

namespace qx {

UniformBuffer::UniformBuffer(UniformBuffer&& other) noexcept {
    *this = std::move(other);
}

UniformBuffer& UniformBuffer::operator=(UniformBuffer&& other) noexcept {
    if (this != &other) {
        release();
        id = std::exchange(other.id, 0);
        size = std::exchange(other.size, 0);
    }
    return *this;
}

void UniformBuffer::create(std::size_t bytes) {
    if (!id) glGenBuffers(1, &id);
    size = bytes;
    glBindBuffer(GL_UNIFORM_BUFFER, id);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

void UniformBuffer::upload(const void* data) {
    if (!id) return;
    glBindBuffer(GL_UNIFORM_BUFFER, id);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(size), data);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

void UniformBuffer::copyFrom(GLuint framebuffer, int width) const {
    // Counts the whole rows of RGBA floats (16 bytes a texel) that fit in size: 4096 bytes at
    // width 64 gives 4 rows, and any remainder stays unread.
    const auto rows = GLsizei(size / (std::size_t(width) * 4 * sizeof(float)));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, id);
    glReadPixels(0, 0, width, rows, GL_RGBA, GL_FLOAT, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void UniformBuffer::release() {
    if (id) glDeleteBuffers(1, &id);
    id = 0;
    size = 0;
}

} // namespace qx

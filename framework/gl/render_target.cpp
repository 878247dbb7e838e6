/*
 * Pairs a framebuffer with one colour texture. ensure re-creates both only when the size or
 * internal format changes, and release deletes the framebuffer together with the texture.
 */
#include "render_target.h"

#include <utility>

namespace qx {

RenderTarget::RenderTarget(RenderTarget&& other) noexcept
    : framebuffer(std::exchange(other.framebuffer, 0)), colour(std::move(other.colour)) {}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
    if (this != &other) {
        release();
        framebuffer = std::exchange(other.framebuffer, 0);
        colour = std::move(other.colour);
    }
    return *this;
}

bool RenderTarget::ensure(int width, int height, GLenum internalFormat, bool linear) {
    // linear is not compared, so a change in filtering alone keeps the existing target.
    if (framebuffer && colour.width == width && colour.height == height &&
        colour.internalFormat == internalFormat)
        return true;
    release();

    TextureDesc desc;
    desc.internalFormat = internalFormat;
    desc.linear = linear;
    // Null pixels allocates storage only; its contents are undefined until something is drawn into
    // it.
    colour.create(width, height, desc, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.id, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Leaves framebuffer 0 bound, not whatever was bound before the call.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    // An incomplete framebuffer releases both objects, so the next ensure builds from scratch.
    release();
    return false;
}

void RenderTarget::release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    colour.release();
}

} // namespace qx

/*
 * Creates and frees a MultiTarget's framebuffer and its colour textures, which all share one size
 * and format. ensure either keeps the current target or rebuilds it from nothing, and release
 * undoes what ensure made.
 */
#include "multi_target.h"

namespace panefill {

bool MultiTarget::ensure(int width, int height, int count, GLenum internalFormat) {
    // Only colours[0] is compared, because ensure makes every texture with the same width, height
    // and format.
    if (framebuffer && int(colours.size()) == count && colours[0].width == width &&
        colours[0].height == height && colours[0].internalFormat == internalFormat)
        return true;
    // Any change in size, count or format rebuilds everything, so no texture is ever left at an
    // old size.
    release();
    qx::TextureDesc desc;
    desc.internalFormat = internalFormat;
    colours.resize(size_t(count));
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::vector<GLenum> buffers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        colours[size_t(i)].create(width, height, desc, nullptr);
        buffers[size_t(i)] = GL_COLOR_ATTACHMENT0 + GLenum(i);
        glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[size_t(i)], GL_TEXTURE_2D,
                               colours[size_t(i)].id, 0);
    }
    // Without this only attachment 0 would receive output; it sends shader output i to attachment
    // i.
    glDrawBuffers(count, buffers.data());
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete) return true;
    // An incomplete framebuffer is torn down, so the next call sees framebuffer 0 and builds
    // afresh rather than keeping it.
    release();
    return false;
}

void MultiTarget::release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    for (qx::Texture& t : colours)
        t.release();
    colours.clear();
}

} // namespace panefill

#include "render_target.h"

namespace qx {

namespace {

struct UploadFormat {
    GLenum format;
    GLenum type;
};

UploadFormat uploadFormatFor(GLenum internalFormat) {
    switch (internalFormat) {
    case GL_R8:
        return {GL_RED, GL_UNSIGNED_BYTE};
    case GL_RGBA16F:
    case GL_RGBA32F:
        return {GL_RGBA, GL_FLOAT};
    case GL_R16F:
    case GL_R32F:
        return {GL_RED, GL_FLOAT};
    default:
        return {GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

} // namespace

bool RenderTarget::ensure(int width, int height, GLenum internalFormat, bool linear) {
    if (framebuffer && colour.width == width && colour.height == height &&
        colour.internalFormat == internalFormat)
        return true;
    release();

    const UploadFormat upload = uploadFormatFor(internalFormat);
    colour.create(width, height, internalFormat, upload.format, upload.type, nullptr, linear, false,
                  true);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.id, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    release();
    return false;
}

void RenderTarget::release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    colour.release();
}

} // namespace qx

#include "texture.h"

namespace qx {

void Texture::create(int w, int h, GLenum internal, GLenum format, GLenum type, const void* data,
                     bool linear, bool mipmaps, bool clampToEdge) {
    if (!id) glGenTextures(1, &id);
    width = w;
    height = h;
    internalFormat = internal;
    mipmapped = mipmaps;

    glBindTexture(GL_TEXTURE_2D, id);
    // Rows of single-byte formats are not padded to 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    const GLint wrap = clampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? GL_LINEAR_MIPMAP_LINEAR : filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (mipmaps && data) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Texture::release() {
    if (id) glDeleteTextures(1, &id);
    id = 0;
    width = 0;
    height = 0;
}

} // namespace qx

/*
 * Creates and refills 2D textures, deriving the client pixel format and type from the internal
 * format. Wrap, filtering and optional mipmaps are set at creation. create allocates the name on
 * first use and respecifies level 0 on every call. upload replaces level 0 in place at the stored
 * size and regenerates mipmaps when the texture was created with them. release deletes the name.
 */
#include "texture.h"

#include <utility>

namespace qx {

namespace {

struct PixelLayout {
    GLenum format;
    GLenum type;
};

// Internal formats not listed are read as RGBA unsigned bytes: GL_RGBA8 takes 4 bytes per pixel,
// while GL_R8 takes one.
PixelLayout pixelLayoutFor(GLenum internalFormat) {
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

// Rows of single-byte formats are not padded to 4 bytes.
void specifyLevel0(const Texture& t, const void* pixels, bool whole) {
    const PixelLayout layout = pixelLayoutFor(t.internalFormat);
    // With the default alignment of 4, a GL_R8 row 3 pixels wide would be read as 4 bytes;
    // alignment 1 reads rows tightly packed, and 4 is put back afterwards as GL's default for
    // other uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (whole) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(t.internalFormat), t.width, t.height, 0,
                     layout.format, layout.type, pixels);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, layout.format, layout.type,
                        pixels);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

} // namespace

Texture::Texture(Texture&& other) noexcept
    : id(std::exchange(other.id, 0)), width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)),
      internalFormat(std::exchange(other.internalFormat, 0)),
      mipmapped(std::exchange(other.mipmapped, false)) {}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this != &other) {
        release();
        id = std::exchange(other.id, 0);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        internalFormat = std::exchange(other.internalFormat, 0);
        mipmapped = std::exchange(other.mipmapped, false);
    }
    return *this;
}

void Texture::create(int w, int h, const TextureDesc& desc, const void* pixels) {
    // A repeated create keeps the existing name and only respecifies its storage and parameters.
    if (!id) glGenTextures(1, &id);
    width = w;
    height = h;
    internalFormat = desc.internalFormat;
    mipmapped = desc.mipmaps;

    glBindTexture(GL_TEXTURE_2D, id);
    specifyLevel0(*this, pixels, true);

    const GLint wrap = desc.clampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const GLint filter = desc.linear ? GL_LINEAR : GL_NEAREST;
    // With mipmaps, minification is always trilinear whatever linear says; magnification follows
    // linear.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    desc.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // Without pixels, level 0 has no contents yet, so mipmaps are built by the first upload
    // instead.
    if (desc.mipmaps && pixels) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Texture::upload(const void* pixels) {
    // Does nothing before create; pixels must match the size and format given to create.
    if (!id) return;
    glBindTexture(GL_TEXTURE_2D, id);
    specifyLevel0(*this, pixels, false);
    if (mipmapped) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Texture::release() {
    if (id) glDeleteTextures(1, &id);
    id = 0;
    width = 0;
    height = 0;
}

} // namespace qx

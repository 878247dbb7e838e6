#pragma once

#include "gl_api.h"

namespace qx {

// How a texture is made: its internal format and how it is sampled.
struct TextureDesc {
    // GL_R8 and GL_RGBA8 take bytes; GL_R16F, GL_R32F, GL_RGBA16F and GL_RGBA32F take floats;
    // any other format takes RGBA bytes.
    GLenum internalFormat = GL_RGBA8;
    bool linear = false;     // linear filtering, else nearest
    bool mipmaps = false;    // a mipmap chain, made from the pixels given
    bool clampToEdge = true; // else repeat
};

// A 2D texture owned by its holder. A name of 0 means none.
// Ownership: released only by release(), never by the destructor. Move-only: a move hands the
// name over and leaves the source empty, so only one holder can ever delete it.
// Render thread only.
struct Texture {
    GLuint id = 0;
    int width = 0;
    int height = 0;
    GLenum internalFormat = 0;
    bool mipmapped = false;

    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    Texture(Texture&& other) noexcept;
    // Releases what this texture held, then takes other's.
    Texture& operator=(Texture&& other) noexcept;

    // Creates the texture, or re-specifies the storage of the existing name. pixels (rows not
    // padded, in the layout the description's format takes) may be null.
    void create(int w, int h, const TextureDesc& desc, const void* pixels);
    // Replaces every texel of level 0 with pixels, in the layout create took, and remakes the
    // mipmaps of a mipmapped texture. Does nothing without a name. Leaves no texture bound to
    // the active unit.
    void upload(const void* pixels);
    void release();
};

} // namespace qx

#pragma once

#include "gl_api.h"

namespace qx {

// A 2D texture owned by its holder. A name of 0 means none.
// Ownership: released only by release(), never by the destructor. Render thread only.
struct Texture {
    GLuint id = 0;
    int width = 0;
    int height = 0;
    GLenum internalFormat = 0;
    bool mipmapped = false;

    // Creates the texture, or re-specifies the storage of the existing name. data may be null.
    void create(int w, int h, GLenum internal, GLenum format, GLenum type, const void* data,
                bool linear, bool mipmaps, bool clampToEdge);
    void release();
};

} // namespace qx

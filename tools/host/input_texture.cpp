/*
 * Creates, fills and frees the GL_TEXTURE_2D objects behind InputTexture. Both create functions go
 * through allocate. It makes zeroed storage at the hardware size, then upload writes the picture
 * into the lower-left corner. update reuses upload on an existing texture. GL errors raised
 * anywhere in allocate are collected once at its end, and any error releases the texture again.
 */
#include "input_texture.h"

#include "gl_errors.h"

#include <vector>

namespace qxhost {

bool InputTexture::create(const uint8_t* pixels, int w, int h, std::string* error, int hwWidth,
                          int hwHeight) {
    return allocate(w, h, hwWidth, hwHeight, false, pixels, error);
}

bool InputTexture::createFloat(const float* pixels, int w, int h, std::string* error) {
    // A float texture always has a hardware size equal to its picture size.
    return allocate(w, h, w, h, true, pixels, error);
}

bool InputTexture::allocate(int w, int h, int hwWidth, int hwHeight, bool floats,
                            const void* pixels, std::string* error) {
    release();
    if (w <= 0 || h <= 0) {
        if (error) *error = "input texture size must be positive";
        return false;
    }
    // Raises a hardware size of 0, or one below the picture, to the picture size. With w 640,
    // hwWidth 0 gives 640, while 1024 stays 1024.
    hwWidth = hwWidth < w ? w : hwWidth;
    hwHeight = hwHeight < h ? h : hwHeight;
    // Clears earlier errors, so the takeGLError check at the end reports only this allocation's
    // errors.
    drainGLErrors();

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Zeroed storage, so the texels outside the picture are transparent black, not undefined.
    const std::vector<float> zeros(static_cast<size_t>(hwWidth) * hwHeight * 4, 0.0f);
    glTexImage2D(GL_TEXTURE_2D, 0, floats ? GL_RGBA32F : GL_RGBA8, hwWidth, hwHeight, 0, GL_RGBA,
                 GL_FLOAT, zeros.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    // The fields are set before upload, which reads handle, width and height.
    handle = name;
    width = w;
    height = h;
    hardwareWidth = hwWidth;
    hardwareHeight = hwHeight;
    if (pixels != nullptr) upload(pixels, floats);
    if (std::string glError = takeGLError("input texture upload"); !glError.empty()) {
        release();
        if (error) *error = glError;
        return false;
    }
    return true;
}

bool InputTexture::update(const uint8_t* pixels) {
    if (handle == 0 || pixels == nullptr) return false;
    // Errors from this upload are not checked; the result only says whether a texture and pixels
    // were there.
    upload(pixels, false);
    return true;
}

void InputTexture::upload(const void* pixels, bool floats) {
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    // Alignment 1 lets rows of any width be read tightly packed, and the caller's previous
    // alignment is restored afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, handle);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA,
                    floats ? GL_FLOAT : GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
}

void InputTexture::release() {
    if (handle != 0) {
        GLuint name = handle;
        glDeleteTextures(1, &name);
    }
    *this = InputTexture{};
}

} // namespace qxhost

/*
 * Moves pictures between CPU memory and GL for the module. PictureTexture keeps one input texture
 * and remembers its depth. 8-bit pictures go through the host texture's own create and update,
 * while deep pictures get an RGBA16 texture made here and filled with unsigned 16-bit texels.
 * readPicture reads the output target back at the depth asked for. Every call needs the GL context
 * current on the calling thread.
 */
#include "picture_gl.h"

#include "gl_errors.h"
#include "host_gl.h"

namespace qxrender {

bool PictureTexture::create(const Picture& picture, std::string* error) {
    // Any earlier texture is dropped first, so a failed create leaves the handle at 0 and the next
    // upload tries to create it again.
    release();
    if (!picture.deep)
        return texture_.create(picture.rgba.data(), picture.width, picture.height, error);
    // Pending GL errors are drained so that the check at the end reports only the calls made here.
    qxhost::drainGLErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Storage is allocated with no data. The pixels are filled by upload afterwards.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, picture.width, picture.height, 0, GL_RGBA,
                 GL_UNSIGNED_SHORT, nullptr);
    // As the host's own input textures: linear filtering, clamped at the edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The host texture is described by hand, with its hardware size equal to the picture's size.
    texture_.handle = name;
    texture_.width = texture_.hardwareWidth = picture.width;
    texture_.height = texture_.hardwareHeight = picture.height;
    deep_ = true;
    if (std::string problem = qxhost::takeGLError("deep input texture"); !problem.empty()) {
        release();
        if (error) *error = problem;
        return false;
    }
    return true;
}

bool PictureTexture::upload(const Picture& picture, std::string* error) {
    if (texture_.handle == 0 || texture_.width != picture.width ||
        texture_.height != picture.height || deep_ != picture.deep) {
        if (!create(picture, error)) return false;
        // A fresh 8-bit texture was created with the pixels already, so it needs no update. A
        // fresh deep texture was created empty and falls through to be filled.
        if (!picture.deep) return true;
    }
    if (!picture.deep) return texture_.update(picture.rgba.data());
    // The unpack alignment is set to 2 for 16-bit channels and the caller's value is restored
    // afterwards, leaving GL's state as it was found.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glBindTexture(GL_TEXTURE_2D, texture_.handle);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA,
                    GL_UNSIGNED_SHORT, picture.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return true;
}

void PictureTexture::release() {
    texture_.release();
    deep_ = false;
}

void readPicture(const qxhost::OutputTarget& target, bool deep, Picture* picture) {
    // The picture is sized to the target before the read, so the buffer holds exactly width by
    // height pixels at the chosen depth.
    picture->resize(target.width, target.height, deep);
    if (!deep) {
        target.readRgba8(&picture->rgba);
        return;
    }
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    // Reads from the target's first colour attachment, then unbinds the read framebuffer.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_SHORT,
                 picture->rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

} // namespace qxrender

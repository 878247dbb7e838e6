/*
 * Owns a colour texture attached to a framebuffer object and reads it back into memory. create
 * releases any previous objects, allocates both, checks the framebuffer and clears it to
 * transparent black. release deletes the GL names and resets every field. clear and the reads
 * return early on an empty target; otherwise they leave framebuffer 0 bound.
 */
#include "output_target.h"

#include "gl_errors.h"

#include <cstdio>

namespace qxhost {
namespace {

template <typename T>
void readPixels(const OutputTarget& target, GLenum type, std::vector<T>* out) {
    // Cleared first so an empty target yields an empty vector; the resize below keeps the old
    // capacity when the caller passes a reused one.
    out->clear();
    if (target.framebuffer == 0) return;
    std::vector<T>& pixels = *out;
    // Widened before multiplying so a large target cannot overflow int: 40000 × 40000 × 4 does not
    // fit in 32 bits.
    pixels.resize(static_cast<size_t>(target.width) * target.height * 4);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    // Alignment 1 packs rows with no padding, matching the size above; the caller's setting is
    // restored afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, type, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
}

} // namespace

bool OutputTarget::create(int w, int h, OutputFormat f, std::string* error) {
    release();
    if (w <= 0 || h <= 0) {
        if (error) *error = "output size must be positive";
        return false;
    }
    // Old errors are drained so the takeGLError below reports only errors from this setup.
    drainGLErrors();
    width = w;
    height = h;
    format = f;

    GLuint name = 0;
    glGenTextures(1, &name);
    texture = name;
    glBindTexture(GL_TEXTURE_2D, texture);
    const bool isFloat = f == OutputFormat::Rgba32F;
    glTexImage2D(GL_TEXTURE_2D, 0, isFloat ? GL_RGBA32F : GL_RGBA8, w, h, 0, GL_RGBA,
                 isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    // With no mipmaps, the default minification filter would leave the texture incomplete for
    // sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenFramebuffers(1, &name);
    framebuffer = name;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    std::string problem = takeGLError("output target");
    if (problem.empty() && status != GL_FRAMEBUFFER_COMPLETE) {
        char text[64];
        std::snprintf(text, sizeof text, "output framebuffer incomplete (0x%04X)", status);
        problem = text;
    }
    if (!problem.empty()) {
        release();
        if (error) *error = problem;
        return false;
    }
    clear(0, 0, 0, 0);
    return true;
}

void OutputTarget::release() {
    if (framebuffer != 0) {
        GLuint name = framebuffer;
        glDeleteFramebuffers(1, &name);
    }
    if (texture != 0) {
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    *this = OutputTarget{};
}

void OutputTarget::clear(float r, float g, float b, float a) {
    if (framebuffer == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const GLfloat colour[4] = {r, g, b, a};
    glClearBufferfv(GL_COLOR, 0, colour);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

std::vector<uint8_t> OutputTarget::readRgba8() const {
    std::vector<uint8_t> pixels;
    readPixels(*this, GL_UNSIGNED_BYTE, &pixels);
    return pixels;
}

void OutputTarget::readRgba8(std::vector<uint8_t>* pixels) const {
    readPixels(*this, GL_UNSIGNED_BYTE, pixels);
}

std::vector<float> OutputTarget::readRgba32F() const {
    std::vector<float> pixels;
    readPixels(*this, GL_FLOAT, &pixels);
    return pixels;
}

} // namespace qxhost

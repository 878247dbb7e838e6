/*
 * Decides, by asking GL about the host picture, whether a cheaper read gives exactly what filtered
 * samples would. Both public checks test sizes first and then defer to plainlySampled, which
 * leaves the picture bound to GL_TEXTURE_2D on the active unit.
 */
#include "texture_reads.h"

#include "gl/gl_api.h"

namespace panefill {

bool plainlySampled(const ffgl::FFGLTextureStruct& picture) {
    GLint sampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    // A bound sampler object overrides the texture's own filters, so it is refused before any
    // binding.
    if (sampler != 0) return false;
    glBindTexture(GL_TEXTURE_2D, picture.Handle);
    GLint format = 0, minFilter = 0, magFilter = 0, baseLevel = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &baseLevel);
    const auto plain = [](GLint filter) { return filter == GL_LINEAR || filter == GL_NEAREST; };
    // Mipmap filters fail here, and base level 0 makes the queried level the one sampled.
    return format == GL_RGBA8 && plain(minFilter) && plain(magFilter) && baseLevel == 0;
}

bool centreFetchExact(const ffgl::FFGLTextureStruct& picture, int outW, int outH) {
    // Used and allocated sizes must both equal the output's, so each pixel centre is one texel's
    // centre.
    if (int(picture.Width) != outW || int(picture.Height) != outH ||
        picture.HardwareWidth != picture.Width || picture.HardwareHeight != picture.Height) {
        return false;
    }
    return plainlySampled(picture);
}

bool gatherExact(const ffgl::FFGLTextureStruct& picture, int gridW, int gridH) {
    // Example: 1920 texels over 256 columns is 7.5 per cell and is refused; over 480 columns it is
    // 4 and may pass.
    if (gridW < 1 || gridH < 1 || picture.Width == 0 || picture.Height == 0 ||
        double(picture.Width) / gridW > kGatherCellTexels ||
        double(picture.Height) / gridH > kGatherCellTexels) {
        return false;
    }
    return plainlySampled(picture);
}

} // namespace panefill

#include "texture_reads.h"

#include "gl/gl_api.h"

#include <cmath>

namespace panefill {

bool plainlySampled(const ffgl::FFGLTextureStruct& picture) {
    GLint sampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    if (sampler != 0) return false;
    glBindTexture(GL_TEXTURE_2D, picture.Handle);
    GLint format = 0, minFilter = 0, magFilter = 0, baseLevel = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &baseLevel);
    const auto plain = [](GLint filter) { return filter == GL_LINEAR || filter == GL_NEAREST; };
    return format == GL_RGBA8 && plain(minFilter) && plain(magFilter) && baseLevel == 0;
}

bool centreFetchExact(const ffgl::FFGLTextureStruct& picture, int outW, int outH) {
    if (int(picture.Width) != outW || int(picture.Height) != outH ||
        picture.HardwareWidth != picture.Width || picture.HardwareHeight != picture.Height) {
        return false;
    }
    return plainlySampled(picture);
}

bool gatherExact(const ffgl::FFGLTextureStruct& picture, int gridW, int gridH) {
    if (gridW < 1 || gridH < 1 || picture.Width == 0 || picture.Height == 0 ||
        double(picture.Width) / gridW > kGatherCellTexels ||
        double(picture.Height) / gridH > kGatherCellTexels) {
        return false;
    }
    return plainlySampled(picture);
}

GatherSpan gatherSpan(const ffgl::FFGLTextureStruct& picture, int gridW, int gridH) {
    if (!gatherExact(picture, gridW, gridH)) return {};
    return gatherSpanOfCells(double(picture.Width) / gridW, double(picture.Height) / gridH);
}

GatherSpan gatherSpanOfCells(double cellW, double cellH) {
    if (!(cellW <= kGatherCellTexels && cellH <= kGatherCellTexels)) return {};
    return {gathersAcross(cellW), gathersAcross(cellH)};
}

// The texels read run from floor(lo - 0.5 - 1/64) to floor(hi - 0.5 + 1/64) + 1 with
// hi - lo = 5/6 of the cell, so there are at most ceil(5/6 cell + 1/32) + 2 of them. Another
// 1/64 keeps the count safe from the shader's float rounding of lo and hi; gathering more
// texels than the taps read only sends more cells to the taps.
int gathersAcross(double cellTexels) {
    const int span = int(std::ceil(cellTexels * 5.0 / 6.0 + 3.0 / 64.0)) + 2;
    return (span + 1) / 2;
}

} // namespace panefill

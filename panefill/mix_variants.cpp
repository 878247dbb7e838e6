#include "mix_variants.h"

#include "first_draw.h"
#include "gl/shader_source.h"
#include "panefill_effect_shaders.h"

#include <algorithm>

namespace panefill {

MixVariantKey mixVariantKey(const CompositingParams& params, bool centreFetch) {
    MixVariantKey key;
    key.windowFrom = std::clamp(params.windowFrom, 0, 3);
    key.fit = std::clamp(params.slots.fit, 0, 2);
    key.mapping = std::clamp(params.mapping, 0, 2);
    key.outside = std::clamp(params.outside, 0, 2);
    key.numbers = params.showNumbers;
    key.centreFetch = centreFetch;
    return key;
}

bool centreFetchExact(const ffgl::FFGLTextureStruct& picture, int outW, int outH) {
    if (int(picture.Width) != outW || int(picture.Height) != outH ||
        picture.HardwareWidth != picture.Width || picture.HardwareHeight != picture.Height) {
        return false;
    }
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

std::string mixDefinitions(const MixVariantKey& key, bool withWindows) {
    std::string lines = "#define PF_MODE " + std::to_string(key.windowFrom) + "\n" +
                        "#define PF_OUTSIDE " + std::to_string(key.outside) + "\n";
    if (key.centreFetch) lines += "#define PF_CENTRE_FETCH\n";
    if (!withWindows) return lines + "#define PF_NO_WINDOWS\n#define PF_NUMBERS 0\n";
    lines += "#define PF_FIT " + std::to_string(key.fit) + "\n" + "#define PF_MAPPING " +
             std::to_string(key.mapping) + "\n" + "#define PF_NUMBERS " +
             (key.numbers ? "1" : "0") + "\n";
    if (key.numbers) lines += "#define PF_NUMBER_LIST\n";
    return lines;
}

qx::Program& MixVariants::baseProgram(const MixVariantKey& key) {
    return base_[size_t((key.windowFrom * 3 + key.outside) * 2 + key.centreFetch)];
}

qx::Program& MixVariants::windowProgram(const MixVariantKey& key) {
    const int index =
        ((((key.windowFrom * 3 + key.fit) * 3 + key.mapping) * 3 + key.outside) * 2 + key.numbers) *
            2 +
        key.centreFetch;
    return window_[size_t(index)];
}

void MixVariants::start(qx::Program& program, const MixVariantKey& key, bool withWindows) {
    program.start(qx::fullscreenVertexSource(),
                  qx::fragmentSource(shaders::panefill_mix, true, mixDefinitions(key, withWindows)),
                  withWindows ? "panefill-mix-window" : "panefill-mix-base");
}

bool MixVariants::prepare(const MixVariantKey& key, const qx::FullscreenTriangle& triangle) {
    qx::Program* programs[2] = {&baseProgram(key), &windowProgram(key)};
    start(*programs[0], key, false);
    start(*programs[1], key, true);

    bool built = true;
    for (qx::Program* program : programs) {
        if (program->poll() == qx::Program::State::Ready) {
            drawOnce(*program, triangle, 3);
        } else {
            built = false;
        }
    }
    return built;
}

bool MixVariants::find(const MixVariantKey& key, qx::Program*& base, qx::Program*& window) {
    base = &baseProgram(key);
    window = &windowProgram(key);
    if (base->poll() == qx::Program::State::Empty) start(*base, key, false);
    if (window->poll() == qx::Program::State::Empty) start(*window, key, true);
    return base->poll() == qx::Program::State::Ready && window->poll() == qx::Program::State::Ready;
}

void MixVariants::release() {
    for (qx::Program& p : base_)
        p.release();
    for (qx::Program& p : window_)
        p.release();
}

} // namespace panefill

#include "mix_variants.h"

#include "first_draw.h"
#include "gl/shader_source.h"
#include "panefill_effect_shaders.h"

#include <algorithm>
#include <utility>

namespace panefill {

MixVariantKey mixVariantKey(const CompositingParams& params, bool centreFetch) {
    MixVariantKey key;
    key.windowFrom = std::clamp(params.windowFrom, int(kWindowFromAlpha), int(kWindowFromGreen));
    key.fit = std::clamp(params.slots.fit, int(kFitCover), int(kFitStretch));
    key.mapping = std::clamp(params.mapping, int(kMappingEachWindow), int(kMappingSplitSource));
    key.outside = std::clamp(params.outside, int(kOutsideTransparent), int(kOutsideBlack));
    key.numbers = params.showNumbers;
    key.centreFetch = centreFetch;
    return key;
}

std::string mixDefinitions(const MixVariantKey& key, MixPart part) {
    std::string lines = "#define PF_MODE " + std::to_string(key.windowFrom) + "\n" +
                        "#define PF_OUTSIDE " + std::to_string(key.outside) + "\n";
    if (key.centreFetch) lines += "#define PF_CENTRE_FETCH\n";
    if (part == MixPart::Base) return lines + "#define PF_NO_WINDOWS\n#define PF_NUMBERS 0\n";
    if (part == MixPart::Claimed) lines += "#define PF_CLAIMED\n";
    lines += "#define PF_FIT " + std::to_string(key.fit) + "\n" + "#define PF_MAPPING " +
             std::to_string(key.mapping) + "\n" + "#define PF_NUMBERS " +
             (key.numbers ? "1" : "0") + "\n";
    if (key.numbers) lines += "#define PF_NUMBER_LIST\n";
    return lines;
}

namespace {

std::array<std::pair<qx::Program*, MixPart>, 3> partsOf(const MixPrograms& p) {
    return {{{p.base, MixPart::Base}, {p.window, MixPart::Window}, {p.claimed, MixPart::Claimed}}};
}

} // namespace

MixPrograms MixVariants::programs(const MixVariantKey& key) {
    const int outsides = int(std::size(kOutsideLabels));
    const int base = (key.windowFrom * outsides + key.outside) * 2 + key.centreFetch;
    const int window = ((((key.windowFrom * int(std::size(kFitLabels)) + key.fit) *
                              int(std::size(kMappingLabels)) +
                          key.mapping) *
                             outsides +
                         key.outside) *
                            2 +
                        key.numbers) *
                           2 +
                       key.centreFetch;
    return {&base_[size_t(base)], &window_[size_t(window)], &claimed_[size_t(window)]};
}

void MixVariants::start(qx::Program& program, const MixVariantKey& key, MixPart part) {
    const char* name = part == MixPart::Base     ? "panefill-mix-base"
                       : part == MixPart::Window ? "panefill-mix-window"
                                                 : "panefill-mix-claimed";
    program.start(qx::fullscreenVertexSource(),
                  qx::fragmentSource(shaders::panefill_mix, true, mixDefinitions(key, part)), name);
}

bool MixVariants::prepare(const MixVariantKey& key, const qx::FullscreenTriangle& triangle) {
    const auto parts = partsOf(programs(key));
    for (const auto& [program, part] : parts)
        start(*program, key, part);

    bool built = true;
    for (const auto& part : parts) {
        if (part.first->poll() == qx::Program::State::Ready) {
            drawOnce(*part.first, triangle, 3);
        } else {
            built = false;
        }
    }
    return built;
}

bool MixVariants::find(const MixVariantKey& key, MixPrograms& found) {
    found = programs(key);
    bool ready = true;
    for (const auto& [program, part] : partsOf(found)) {
        if (program->poll() == qx::Program::State::Empty) start(*program, key, part);
        ready = ready && program->poll() == qx::Program::State::Ready;
    }
    return ready;
}

void MixVariants::release() {
    for (qx::Program& p : base_)
        p.release();
    for (auto* programs : {&window_, &claimed_}) {
        for (qx::Program& p : *programs)
            p.release();
    }
}

} // namespace panefill

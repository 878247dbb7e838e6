/*
 * Builds and caches the compositing programs specialised on the settings. mixVariantKey limits the
 * parameters to their option ranges, and mixDefinitions turns a key and part into preprocessor
 * lines. index maps a key and part to one slot of programs_. programs and builds pick the five or
 * six distinct programs for a key. prepare starts them all, waits and primes each with drawOnce,
 * while find only polls and starts the missing ones. boxes_ is fixed by the first start and
 * cleared by release.
 */
#include "mix_variants.h"

#include "first_draw.h"
#include "gl/scissor_boxes.h"
#include "gl/shader_source.h"

#include <algorithm>
#include <utility>

namespace panefill {

MixVariantKey mixVariantKey(const CompositingParams& params, bool centreFetch) {
    MixVariantKey key;
    // Out-of-range codes move to the nearest end of their list; for example, a mapping above
    // kMappingSplitSource becomes kMappingSplitSource.
    key.windowFrom = std::clamp(params.windowFrom, int(kWindowFromAlpha), int(kWindowFromGreen));
    key.fit = std::clamp(params.slots.fit, int(kFitCover), int(kFitStretch));
    key.mapping = std::clamp(params.mapping, int(kMappingEachWindow), int(kMappingSplitSource));
    key.outside = std::clamp(params.outside, int(kOutsideTransparent), int(kOutsideBlack));
    key.numbers = params.showNumbers;
    key.centreFetch = centreFetch;
    // True only when the opacity is 1 or more, so 0.99 gives false and 1.5 gives true.
    key.fullOpacity = std::clamp(params.opacity, 0.0f, 1.0f) >= 1.0f;
    return key;
}

namespace {

// The settings a part's program depends on: a base program draws no window and no mark.
MixVariantKey forPart(MixVariantKey key, MixPart part) {
    // A base program ignores fit, mapping and numbers. Keys that differ only in those share one
    // base program, both in index and in mixDefinitions.
    if (part == MixPart::Base) {
        key.fit = kFitCover;
        key.mapping = kMappingEachWindow;
        key.numbers = false;
    }
    return key;
}

// Each part's program: its name in logs and the switches that say which pixels it draws.
struct PartProgram {
    const char* name;
    const char* switches;
};

const PartProgram& partProgram(MixPart part) {
    static const PartProgram programs[] = {
        {"panefill-mix-base", "#define PF_ONLY_UNCLAIMED\n"},
        {"panefill-mix-window", ""},
        {"panefill-mix-one-window", "#define PF_ONLY_ONE_WINDOW\n"},
        {"panefill-mix-claimed", "#define PF_ONLY_CLAIMED\n"},
        {"panefill-mix-claimed-flat", "#define PF_ONLY_CLAIMED\n#define PF_GIVEN_FLAT\n"},
    };
    // Ties the table to the enum, since the table is indexed by the part's value.
    static_assert(std::size(programs) == size_t(MixPart::ClaimedFlat) + 1, "a program a part");
    return programs[size_t(part)];
}

} // namespace

std::string mixDefinitions(const MixVariantKey& settings, MixPart part) {
    const MixVariantKey key = forPart(settings, part);
    std::string lines = "#define PF_MODE " + std::to_string(key.windowFrom) + "\n" +
                        "#define PF_OUTSIDE " + std::to_string(key.outside) + "\n" +
                        "#define PF_FIT " + std::to_string(key.fit) + "\n" + "#define PF_MAPPING " +
                        std::to_string(key.mapping) + "\n" + "#define PF_NUMBERS " +
                        (key.numbers ? "1" : "0") + "\n";
    if (key.fullOpacity) lines += "#define PF_FULL_OPACITY\n";
    if (key.centreFetch) lines += "#define PF_GIVEN_CENTRE_TEXELS\n";
    lines += partProgram(part).switches;
    // The one-window program takes only its own window's marks without a list.
    if (key.numbers && part != MixPart::OneWindow) lines += "#define PF_ONLY_LISTED_MARKS\n";
    return lines;
}

// A mixed-radix number, with the part as the most significant digit and fullOpacity as the least.
// For example, part Window with every other digit 0 gives 1 × (option counts of window source,
// fit, mapping and outside) × 8.
size_t MixVariants::index(const MixVariantKey& settings, MixPart part) {
    const MixVariantKey key = forPart(settings, part);
    size_t i = size_t(part);
    i = i * std::size(kWindowFromLabels) + size_t(key.windowFrom);
    i = i * std::size(kFitLabels) + size_t(key.fit);
    i = i * std::size(kMappingLabels) + size_t(key.mapping);
    i = i * std::size(kOutsideLabels) + size_t(key.outside);
    i = i * 2 + key.numbers;
    i = i * 2 + key.centreFetch;
    return i * 2 + key.fullOpacity;
}

MixPrograms MixVariants::programs(const MixVariantKey& key) {
    // claimed and claimedFlat use the key with numbers off, and markedClaimed uses the key itself.
    // With numbers off, claimed and markedClaimed are therefore the same program.
    MixVariantKey unmarked = key;
    unmarked.numbers = false;
    return {&programs_[index(key, MixPart::Base)],
            &programs_[index(key, MixPart::Window)],
            &programs_[index(key, MixPart::OneWindow)],
            &programs_[index(unmarked, MixPart::Claimed)],
            &programs_[index(unmarked, MixPart::ClaimedFlat)],
            &programs_[index(key, MixPart::Claimed)],
            boxes_};
}

int MixVariants::builds(const MixVariantKey& key, std::array<Build, 6>& list) {
    const MixPrograms p = programs(key);
    MixVariantKey unmarked = key;
    unmarked.numbers = false;
    list = {{{p.base, key, MixPart::Base},
             {p.window, key, MixPart::Window},
             {p.oneWindow, key, MixPart::OneWindow},
             {p.claimedFlat, unmarked, MixPart::ClaimedFlat},
             {p.claimed, unmarked, MixPart::Claimed},
             {p.markedClaimed, key, MixPart::Claimed}}};
    // When the two claimed programs coincide, the last entry repeats the claimed one and is left
    // out of the count.
    return p.claimed == p.markedClaimed ? 5 : 6;
}

void MixVariants::start(qx::Program& program, const MixVariantKey& key, MixPart part) {
    // Settled by the first program started, so every program's vertex stage takes the same number
    // of boxes until release clears it.
    if (boxes_ == 0) boxes_ = boxesPerDraw_ > 0 ? boxesPerDraw_ : qx::scissorBoxesPerDraw();
    program.start(qx::fullscreenVertexSource(boxes_),
                  qx::fragmentSource(source_, true, mixDefinitions(key, part)),
                  partProgram(part).name);
}

bool MixVariants::prepare(const MixVariantKey& key, const qx::FullscreenTriangle& triangle) {
    std::array<Build, 6> list;
    const int count = builds(key, list);
    // Every build is started before any wait, so a driver that compiles in the background can work
    // on them together.
    for (int i = 0; i < count; ++i)
        start(*list[size_t(i)].program, list[size_t(i)].key, list[size_t(i)].part);

    bool built = true;
    for (int i = 0; i < count; ++i) {
        const Build& p = list[size_t(i)];
        if (p.program->wait() == qx::Program::State::Ready) {
            // Primed with three units, as the compositing programs sample uDst, uSrc and uLabel.
            drawOnce(*p.program, triangle, 3);
        } else {
            built = false;
        }
    }
    return built;
}

bool MixVariants::find(const MixVariantKey& key, MixPrograms& found) {
    std::array<Build, 6> list;
    const int count = builds(key, list);
    bool ready = true;
    for (int i = 0; i < count; ++i) {
        const Build& p = list[size_t(i)];
        // Polled again after a possible start, since starting can change the program's state.
        if (p.program->poll() == qx::Program::State::Empty) start(*p.program, p.key, p.part);
        ready = ready && p.program->poll() == qx::Program::State::Ready;
    }
    // Filled even when not ready; the return value says whether these programs may be drawn.
    found = programs(key);
    return ready;
}

void MixVariants::release() {
    boxes_ = 0;
    for (qx::Program& p : programs_)
        p.release();
}

} // namespace panefill

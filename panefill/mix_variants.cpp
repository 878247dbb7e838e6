/*
 * Builds and looks up the compositing program's variants, one per combination of clamped options.
 * mixVariantKey turns the parameters into a key, programs maps a key to entries of the base,
 * window, one-window, claimed and claimed-flat arrays, and parts lists the programs a key needs
 * with the key and part each is compiled for. start compiles one program with the defines from
 * mixDefinitions. prepare starts them all and waits, while find starts what is missing without
 * waiting and reports readiness. boxes_ is fixed by the first start after a release and shared by
 * every vertex source built until the next release.
 */
#include "mix_variants.h"

#include "first_draw.h"
#include "gl/scissor_boxes.h"
#include "gl/shader_source.h"

#include <algorithm>
#include <utility>

namespace panefill {

// Each option is clamped to its first and last code, so a stray parameter selects the nearest
// variant.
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

// Base returns before fit, mapping and numbers because base_ is indexed only by windowFrom,
// outside and centreFetch. For example, windowFrom 1, outside 0, no centre fetch gives the lines
// PF_MODE 1, PF_OUTSIDE 0, PF_NO_WINDOWS, PF_NUMBERS 0. Window adds no part define of its own.
std::string mixDefinitions(const MixVariantKey& key, MixPart part) {
    std::string lines = "#define PF_MODE " + std::to_string(key.windowFrom) + "\n" +
                        "#define PF_OUTSIDE " + std::to_string(key.outside) + "\n";
    if (key.centreFetch) lines += "#define PF_CENTRE_FETCH\n";
    if (part == MixPart::Base) return lines + "#define PF_NO_WINDOWS\n#define PF_NUMBERS 0\n";
    if (part == MixPart::Claimed) lines += "#define PF_CLAIMED\n";
    if (part == MixPart::ClaimedFlat) lines += "#define PF_CLAIMED\n#define PF_FLAT\n";
    if (part == MixPart::OneWindow) lines += "#define PF_ONE_WINDOW\n";
    lines += "#define PF_FIT " + std::to_string(key.fit) + "\n" + "#define PF_MAPPING " +
             std::to_string(key.mapping) + "\n" + "#define PF_NUMBERS " +
             (key.numbers ? "1" : "0") + "\n";
    // PF_NUMBER_LIST goes to every part except OneWindow when numbers are on.
    if (key.numbers && part != MixPart::OneWindow) lines += "#define PF_NUMBER_LIST\n";
    return lines;
}

namespace {

// A mixed-radix index with windowFrom most significant, the label counts as radices and 2 for each
// flag: turning numbers on adds 2 and centreFetch adds 1.
int windowIndex(const MixVariantKey& key) {
    return ((((key.windowFrom * int(std::size(kFitLabels)) + key.fit) *
                  int(std::size(kMappingLabels)) +
              key.mapping) *
                 int(std::size(kOutsideLabels)) +
             key.outside) *
                2 +
            key.numbers) *
               2 +
           key.centreFetch;
}

} // namespace

MixPrograms MixVariants::programs(const MixVariantKey& key) {
    const int outsides = int(std::size(kOutsideLabels));
    // (windowFrom × outsides + outside) × 2 + centreFetch.
    const int base = (key.windowFrom * outsides + key.outside) * 2 + key.centreFetch;
    MixVariantKey unmarked = key;
    unmarked.numbers = false;
    const size_t window = size_t(windowIndex(key));
    const size_t unmarkedWindow = size_t(windowIndex(unmarked));
    // Claimed and claimed-flat use the index with numbers off, so keys differing only in numbers
    // share them; markedClaimed is the same program as claimed when numbers is already off. boxes_
    // is passed as it stands and stays 0 until a start after the last release.
    return {&base_[size_t(base)],
            &window_[window],
            &oneWindow_[window],
            &claimed_[unmarkedWindow],
            &claimedFlat_[unmarkedWindow],
            &claimed_[window],
            boxes_};
}

int MixVariants::parts(const MixVariantKey& key, std::array<Part, 6>& list) {
    const MixPrograms p = programs(key);
    MixVariantKey unmarked = key;
    unmarked.numbers = false;
    list = {{{p.base, key, MixPart::Base},
             {p.window, key, MixPart::Window},
             {p.oneWindow, key, MixPart::OneWindow},
             {p.claimedFlat, unmarked, MixPart::ClaimedFlat},
             {p.claimed, unmarked, MixPart::Claimed},
             {p.markedClaimed, key, MixPart::Claimed}}};
    // With numbers off the sixth entry repeats the fifth program, so only five are returned and it
    // is not started twice.
    return p.claimed == p.markedClaimed ? 5 : 6;
}

void MixVariants::start(qx::Program& program, const MixVariantKey& key, MixPart part) {
    const char* name = part == MixPart::Base          ? "panefill-mix-base"
                       : part == MixPart::Window      ? "panefill-mix-window"
                       : part == MixPart::OneWindow   ? "panefill-mix-one-window"
                       : part == MixPart::ClaimedFlat ? "panefill-mix-claimed-flat"
                                                      : "panefill-mix-claimed";
    // Chosen once, so every program built before the next release gets the same vertex source.
    if (boxes_ == 0) boxes_ = boxesPerDraw_ > 0 ? boxesPerDraw_ : qx::scissorBoxesPerDraw();
    program.start(qx::fullscreenVertexSource(boxes_),
                  qx::fragmentSource(source_, true, mixDefinitions(key, part)), name);
}

bool MixVariants::prepare(const MixVariantKey& key, const qx::FullscreenTriangle& triangle) {
    std::array<Part, 6> list;
    const int count = parts(key, list);
    // All parts are started before any is waited on, so their compilations can overlap.
    for (int i = 0; i < count; ++i)
        start(*list[size_t(i)].program, list[size_t(i)].key, list[size_t(i)].part);

    bool built = true;
    for (int i = 0; i < count; ++i) {
        const Part& p = list[size_t(i)];
        if (p.program->wait() == qx::Program::State::Ready) {
            drawOnce(*p.program, triangle, 3);
        } else {
            // A failed part makes the result false but the remaining ready ones are still drawn.
            built = false;
        }
    }
    return built;
}

bool MixVariants::find(const MixVariantKey& key, MixPrograms& found) {
    std::array<Part, 6> list;
    const int count = parts(key, list);
    bool ready = true;
    for (int i = 0; i < count; ++i) {
        const Part& p = list[size_t(i)];
        // An Empty program, never started or released since, is started; readiness is read by
        // polling again after that start.
        if (p.program->poll() == qx::Program::State::Empty) start(*p.program, p.key, p.part);
        ready = ready && p.program->poll() == qx::Program::State::Ready;
    }
    // Filled even when not ready, so the caller always gets the pointers.
    found = programs(key);
    return ready;
}

void MixVariants::release() {
    // The next start chooses the box count again.
    boxes_ = 0;
    for (qx::Program& p : base_)
        p.release();
    for (auto* programs : {&window_, &oneWindow_, &claimed_, &claimedFlat_}) {
        for (qx::Program& p : *programs)
            p.release();
    }
}

} // namespace panefill

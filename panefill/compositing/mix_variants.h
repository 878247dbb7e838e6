// The compositing program specialised on the settings that decide its branches: per set of
// settings a base program, drawn over the whole output, that leaves out the window path and the
// marks; a window program, drawn over the window areas, and a one-window program for the parts
// of them that only their own window's box and marks reach; and a claimed program, drawn over
// each window's claimed interior, that takes the window as given, with the settings' marks and,
// where no mark reaches, without any, and then also in a form for windows not in perspective.
// All come from the same source as the general program and give the same pixels where they are
// drawn.
#pragma once

#include "compositing_pass.h"
#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "option_codes.h"
#include "panefill_effect_shaders.h"
#include "texture_reads.h"

#include <array>
#include <iterator>
#include <string>

namespace panefill {

// The settings compiled into a specialised program.
struct MixVariantKey {
    int windowFrom = kWindowFromAlpha; // a WindowFrom code
    int fit = kFitCover;               // a Fit code
    int mapping = kMappingEachWindow;  // a Mapping code
    int outside = kOutsideTransparent; // an Outside code
    bool numbers = false;
    bool centreFetch = false; // see centreFetchExact
    bool fullOpacity = true;  // the opacity, limited to 0..1, is 1
};

// The key of the parameter values; values outside the lists are limited to them, as the
// options are.
MixVariantKey mixVariantKey(const CompositingParams& params, bool centreFetch);

// The parts the compositing pass is drawn in.
enum class MixPart { Base, Window, OneWindow, Claimed, ClaimedFlat };

// The preprocessor lines of one part's program for key.
std::string mixDefinitions(const MixVariantKey& key, MixPart part);

// Every specialised program, each built when first asked for.
// Ownership: owns its programs; released only by release(). Thread-safety: render thread.
class MixVariants {
public:
    // The programs are built from source: the compositing program's text, or one with its
    // uniforms and definitions; each draw takes boxesPerDraw scissor boxes, or as many as the
    // context allows (qx::scissorBoxesPerDraw) when that is 0.
    explicit MixVariants(int boxesPerDraw = 0, const char* source = shaders::panefill_mix)
        : boxesPerDraw_(boxesPerDraw), source_(source) {}

    // Builds the programs of key, waiting for them, and draws each once (drawOnce), so that a
    // driver that generates code at a program's first draw does it now. Returns whether all
    // were built; a failure is logged with the program's name. Leaves framebuffer 0 bound, no
    // program in use and texture units 0..2 empty.
    bool prepare(const MixVariantKey& key, const qx::FullscreenTriangle& triangle);

    // Whether the programs of key are ready to draw, and the programs. Starts building those
    // not yet started and never waits where the driver compiles in the background; until all
    // are ready (and forever after a failure) the caller draws with the general program.
    bool find(const MixVariantKey& key, MixPrograms& programs);

    void release();

private:
    // A program with what it is built from.
    struct Build {
        qx::Program* program;
        MixVariantKey key;
        MixPart part;
    };

    // Where the program of a part for key lies among programs_.
    static size_t index(const MixVariantKey& key, MixPart part);
    MixPrograms programs(const MixVariantKey& key);
    // The distinct programs of key; returns how many.
    int builds(const MixVariantKey& key, std::array<Build, 6>& list);
    void start(qx::Program& program, const MixVariantKey& key, MixPart part);

    // Every part's program for every key, found by index.
    static constexpr size_t kPrograms =
        (size_t(MixPart::ClaimedFlat) + 1) * std::size(kWindowFromLabels) * std::size(kFitLabels) *
        std::size(kMappingLabels) * std::size(kOutsideLabels) * 2 * 2 * 2;
    int boxesPerDraw_;
    int boxes_ = 0; // boxesPerDraw_, or what the context allows, from the first program on
    const char* source_;
    std::array<qx::Program, kPrograms> programs_;
};

} // namespace panefill

/*
 * Keeps one analysis program per window mode plus an alpha-mode gather variant, each compiled from
 * the same shader with preprocessor lines from analysisDefinitions. program() clamps the mode and
 * clears gather outside alpha mode, then writes those corrected values back so that start() builds
 * the chosen program with matching definitions. prepare() builds up front and draws once; find()
 * starts a build lazily and hands out a program only when it is Ready.
 */
#include "analysis_variants.h"

#include "first_draw.h"
#include "gl/shader_source.h"
#include "panefill_effect_shaders.h"

#include <algorithm>
#include <string>

namespace panefill {

// Example: mode 1 without gather gives just "#define PF_MODE 1\n".
std::string analysisDefinitions(int windowFrom, bool gather) {
    return "#define PF_MODE " + std::to_string(windowFrom) + "\n" +
           (gather ? "#define PF_GATHER\n" : "");
}

namespace {

void start(qx::Program& program, int windowFrom, bool gather) {
    program.start(qx::fullscreenVertexSource(),
                  qx::fragmentSource(shaders::panefill_analyze, true,
                                     analysisDefinitions(windowFrom, gather)),
                  gather ? "panefill-analyze-gather" : "panefill-analyze-mode");
}

} // namespace

// The shortcut exists for the alpha mode only, so other modes ignore gather.
qx::Program& AnalysisVariants::program(int& windowFrom, bool& gather) {
    // Clamping keeps the index within modes_, which has kWindowFromGreen + 1 entries.
    windowFrom = std::clamp(windowFrom, int(kWindowFromAlpha), int(kWindowFromGreen));
    gather = gather && windowFrom == kWindowFromAlpha;
    return gather ? alphaGather_ : modes_[size_t(windowFrom)];
}

bool AnalysisVariants::prepare(int windowFrom, bool gather,
                               const qx::FullscreenTriangle& triangle) {
    qx::Program& p = program(windowFrom, gather);
    start(p, windowFrom, gather);
    if (p.poll() != qx::Program::State::Ready) return false;

    drawOnce(p, triangle, 1);
    return true;
}

qx::Program* AnalysisVariants::find(int windowFrom, bool gather) {
    qx::Program& p = program(windowFrom, gather);
    // Starts only from Empty, so a build already started is not started again on each call.
    if (p.poll() == qx::Program::State::Empty) start(p, windowFrom, gather);
    return p.poll() == qx::Program::State::Ready ? &p : nullptr;
}

void AnalysisVariants::release() {
    for (qx::Program& p : modes_)
        p.release();
    alphaGather_.release();
}

} // namespace panefill

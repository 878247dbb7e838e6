/*
 * Caches the analysis program variants. program() clamps the mode and drops unusable spans to pick
 * a slot. prepare() compiles that slot blocking and warms it with one draw. find() starts it
 * lazily and hands it out only when ready.
 */
#include "analysis_variants.h"

#include "first_draw.h"
#include "gl/shader_source.h"
#include "panefill_effect_shaders.h"

#include <algorithm>
#include <string>

namespace panefill {

std::string analysisDefinitions(int windowFrom, GatherSpan span) {
    std::string lines = "#define PF_MODE " + std::to_string(windowFrom) + "\n";
    // Gather lines are added only when both counts are positive; otherwise the mode-only program
    // is built.
    if (span.cols > 0 && span.rows > 0) {
        lines += "#define PF_GATHER\n#define PF_GATHER_COLS " + std::to_string(span.cols) +
                 "\n#define PF_GATHER_ROWS " + std::to_string(span.rows) + "\n";
    }
    return lines;
}

namespace {

void start(qx::Program& program, int windowFrom, GatherSpan span) {
    program.start(
        qx::fullscreenVertexSource(),
        qx::fragmentSource(shaders::panefill_analyze, true, analysisDefinitions(windowFrom, span)),
        span.cols > 0 ? "panefill-analyze-gather" : "panefill-analyze-mode");
}

} // namespace

// The shortcut exists for the alpha mode only, so other modes ignore the span; a span beyond
// what gatherSpan gives has none.
qx::Program& AnalysisVariants::program(int& windowFrom, GatherSpan& span) {
    // Clamping keeps the modes_ index in range, and both values are written back so the caller
    // compiles with the normalised ones.
    windowFrom = std::clamp(windowFrom, int(kWindowFromAlpha), int(kWindowFromGreen));
    const auto within = [](int gathers) { return gathers >= 1 && gathers <= kMostGathers; };
    if (windowFrom != kWindowFromAlpha || !within(span.cols) || !within(span.rows)) span = {};
    if (span.cols == 0) return modes_[size_t(windowFrom)];
    // Slots run row-major by cols: with kMostGathers 4, cols 2 and rows 3 give 1*4+2 = 6.
    return alphaGather_[size_t((span.cols - 1) * kMostGathers + span.rows - 1)];
}

bool AnalysisVariants::prepare(int windowFrom, GatherSpan span,
                               const qx::FullscreenTriangle& triangle) {
    qx::Program& p = program(windowFrom, span);
    start(p, windowFrom, span);
    if (p.wait() != qx::Program::State::Ready) return false;

    drawOnce(p, triangle, 1);
    return true;
}

qx::Program* AnalysisVariants::find(int windowFrom, GatherSpan span) {
    qx::Program& p = program(windowFrom, span);
    // Polls again after starting, so a driver that compiles synchronously yields the program on
    // this same call.
    if (p.poll() == qx::Program::State::Empty) start(p, windowFrom, span);
    return p.poll() == qx::Program::State::Ready ? &p : nullptr;
}

void AnalysisVariants::release() {
    for (qx::Program& p : modes_)
        p.release();
    for (qx::Program& p : alphaGather_)
        p.release();
}

} // namespace panefill

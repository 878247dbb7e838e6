#include "analysis_variants.h"

#include "first_draw.h"
#include "gl/shader_source.h"
#include "panefill_effect_shaders.h"

#include <algorithm>
#include <string>

namespace panefill {

namespace {

void start(qx::Program& program, int windowFrom) {
    program.start(qx::fullscreenVertexSource(),
                  qx::fragmentSource(shaders::panefill_analyze, true,
                                     "#define PF_MODE " + std::to_string(windowFrom) + "\n"),
                  "panefill-analyze-mode");
}

} // namespace

bool AnalysisVariants::prepare(int windowFrom, const qx::FullscreenTriangle& triangle) {
    windowFrom = std::clamp(windowFrom, int(kWindowFromAlpha), int(kWindowFromGreen));
    qx::Program& program = modes_[size_t(windowFrom)];
    start(program, windowFrom);
    if (program.poll() != qx::Program::State::Ready) return false;

    drawOnce(program, triangle, 1);
    return true;
}

qx::Program* AnalysisVariants::find(int windowFrom) {
    windowFrom = std::clamp(windowFrom, int(kWindowFromAlpha), int(kWindowFromGreen));
    qx::Program& program = modes_[size_t(windowFrom)];
    if (program.poll() == qx::Program::State::Empty) start(program, windowFrom);
    return program.poll() == qx::Program::State::Ready ? &program : nullptr;
}

void AnalysisVariants::release() {
    for (qx::Program& p : modes_)
        p.release();
}

} // namespace panefill

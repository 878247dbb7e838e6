#include "appearing_pass.h"

namespace panefill {

namespace {
constexpr int kRegionTextureUnits = 10;
}

bool AppearingPass::build(const std::string& vertexSource) {
    return check_.build(vertexSource) && regions_.build(vertexSource) &&
           numbers_.build(vertexSource);
}

bool AppearingPass::draw(AppearingInputs& in, const qx::FullscreenTriangle& triangle) {
    return drawOn(in, triangle, true);
}

bool AppearingPass::prime(AppearingInputs& in, const qx::FullscreenTriangle& triangle) {
    return drawOn(in, triangle, false);
}

bool AppearingPass::drawOn(AppearingInputs& in, const qx::FullscreenTriangle& triangle,
                           bool checked) {
    if (!check_.draw(in.check, triangle)) return false;
    const GLuint onlyIf = checked ? check_.query() : 0;
    const bool found = regions_.draw(in.regions, triangle, onlyIf);
    // The region pass binds more texture units than the frame's state reset covers.
    for (int unit = kRegionTextureUnits - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (!found) return false;
    in.numbers.regions = regions_.regionsTexture();
    in.numbers.kept = regions_.keptTexture();
    in.numbers.decision = check_.decisionTexture();
    return numbers_.draw(in.numbers, triangle, onlyIf);
}

void AppearingPass::release() {
    check_.release();
    regions_.release();
    numbers_.release();
}

} // namespace panefill

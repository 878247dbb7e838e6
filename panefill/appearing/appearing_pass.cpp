/*
 * Chains the layout check, the region pass and the window numbering. drawOn draws the check and,
 * when checked, wraps the other two passes in conditional rendering on the check's query, so the
 * GPU skips them unless the decision draw passed samples. draw() then has the numbering copy its
 * windows into the uniform buffer. prime() runs everything unconditionally.
 */
#include "appearing_pass.h"

namespace panefill {

namespace {
constexpr int kRegionTextureUnits = 10;
}

bool AppearingPass::build(const std::string& vertexSource) {
    return check_.build(vertexSource) && regions_.build(vertexSource) &&
           numbers_.build(vertexSource);
}

bool AppearingPass::draw(AppearingInputs& in, const qx::FullscreenTriangle& triangle,
                         const qx::UniformBuffer& windows) {
    if (!drawOn(in, triangle, true)) return false;
    numbers_.store(windows);
    return true;
}

bool AppearingPass::prime(AppearingInputs& in, const qx::FullscreenTriangle& triangle) {
    return drawOn(in, triangle, false);
}

bool AppearingPass::drawOn(AppearingInputs& in, const qx::FullscreenTriangle& triangle,
                           bool checked) {
    if (!check_.draw(in.check, triangle)) return false;
    // One stretch of rendering on the check for both passes.
    if (checked) glBeginConditionalRender(check_.query(), GL_QUERY_WAIT);
    // The numbering pass depends on this result: it runs only when the region pass drew.
    const bool found = regions_.draw(in.regions, triangle, 0);
    // The region pass binds more texture units than the frame's state reset covers.
    for (int unit = kRegionTextureUnits - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    bool drawn = false;
    if (found) {
        in.numbers.regions = regions_.regionsTexture();
        in.numbers.kept = regions_.keptTexture();
        in.numbers.decision = check_.decisionTexture();
        drawn = numbers_.draw(in.numbers, triangle, 0);
    }
    // Ends the conditional rendering that started after the check, so the check itself is never
    // conditional.
    if (checked) glEndConditionalRender();
    return drawn;
}

void AppearingPass::release() {
    check_.release();
    regions_.release();
    numbers_.release();
}

} // namespace panefill

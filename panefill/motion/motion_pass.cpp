/*
 * Measures window motion in three full-screen draws. change_ writes, per slot and part, whether
 * the window's edge changed between the analysed and current coverage; moments_ turns those into
 * three moment textures, row 0 from the analysed coverage and row 1 from the current; windows_
 * combines the moments with the analysed and extrapolated slot uniforms into drawn_, one texel per
 * slot and block row. hold writes slot uniforms straight into drawn_ instead, and store copies
 * drawn_ into the compositing block. ensureTargets creates the targets once and, after a failure,
 * leaves them empty until release.
 */
#include "motion_pass.h"

#include "gl/shader_source.h"
#include "panefill_effect_shaders.h"

#include <algorithm>

namespace panefill {

namespace {

constexpr int kMomentWidth = kWindowSlots * MotionPass::kParts;
// The six SlotUniforms arrays from c onward must lie one after another: hold and the uAnalysed and
// uExtrapolated uploads read kBlockRows × kWindowSlots vec4s starting at c[0].
constexpr int kBlockRows = 6; // c, e, xf, q0, q1, q2
// and the catch-up rectangles, and whether a window's motion could not be measured
constexpr int kDrawnRows = kBlockRows + 2;

using Vec4s = std::array<std::array<float, 4>, kWindowSlots>;

// The motion programs' uHalf: each slot's half sizes, a length of the program's own and whether
// the slot is measured.
Vec4s halvesOf(const SlotUniforms& slots, const MotionPlan& plan,
               const std::array<float, kWindowSlots>& length) {
    // x and y are the slot's half sizes from e, z the length given, w 1 when the plan measures the
    // slot.
    Vec4s half{};
    for (int s = 0; s < kWindowSlots; ++s) {
        half[size_t(s)] = {slots.e[s][0], slots.e[s][1], length[size_t(s)],
                           plan.measured[s] ? 1.0f : 0.0f};
    }
    return half;
}

} // namespace

bool MotionPass::build(const std::string& vertexSource) {
    // The && stops at the first failure, leaving later programs unbuilt; draw then sees an id of 0
    // and draws nothing.
    return change_.build(vertexSource, qx::fragmentSource(shaders::panefill_motion_change, false),
                         "panefill-motion-change") &&
           moments_.build(vertexSource, qx::fragmentSource(shaders::panefill_motion_moments, false),
                          "panefill-motion-moments") &&
           windows_.build(vertexSource, qx::fragmentSource(shaders::panefill_motion_windows, false),
                          "panefill-motion-windows");
}

bool MotionPass::ensureTargets() {
    // A non-zero momentFramebuffer_ means the targets were already tried; success is read from
    // drawn_, which the failure path releases while keeping that framebuffer name.
    if (momentFramebuffer_ != 0) return drawn_.framebuffer != 0;
    qx::TextureDesc desc;
    desc.internalFormat = GL_RGBA32F;
    glGenFramebuffers(1, &momentFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, momentFramebuffer_);
    for (size_t i = 0; i < momentTextures_.size(); ++i) {
        // Two rows, one per analysis, matching the viewports draw sets at y 0 and 1.
        momentTextures_[i].create(kMomentWidth, 2, desc, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(i), GL_TEXTURE_2D,
                               momentTextures_[i].id, 0);
    }
    const GLenum buffers[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
    // Draw buffers belong to the framebuffer, so setting them once routes the three outputs
    // whenever it is bound.
    glDrawBuffers(3, buffers);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // drawn_ is float so the slot uniforms pass through unrounded, and changes_ holds only
    // per-part flags in RGBA8.
    if (complete && drawn_.ensure(kWindowSlots, kDrawnRows, GL_RGBA32F, false) &&
        changes_.ensure(kMomentWidth, 1, GL_RGBA8, false)) {
        return true;
    }
    // Kept empty: the targets are not tried again until the pass is released.
    for (qx::Texture& t : momentTextures_)
        t.release();
    drawn_.release();
    changes_.release();
    return false;
}

bool MotionPass::draw(const MotionInputs& in, const qx::FullscreenTriangle& triangle) {
    if (change_.id() == 0 || moments_.id() == 0 || windows_.id() == 0 || !ensureTargets()) {
        return false;
    }
    const MotionPlan& plan = *in.plan;

    // Each pass overwrites its targets instead of blending with what they held.
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, changes_.framebuffer);
    glViewport(0, 0, kMomentWidth, 1);
    glUseProgram(change_.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, in.analysed);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, in.now);
    glUniform1i(change_.uniform("uAnalysed"), 0);
    glUniform1i(change_.uniform("uNow"), 1);
    glUniform1i(change_.uniform("uParts"), kParts);
    glUniform2f(change_.uniform("uCell"), float(in.grid.cellW), float(in.grid.cellH));
    glUniform4fv(change_.uniform("uBox"), kWindowSlots, in.analysedSlots->c[0].data());
    std::array<float, kWindowSlots> band{};
    // The same band for all slots: kEdgeBand times the larger cell side, so 8 × 6 cells give 8 ×
    // kEdgeBand. It becomes z of uHalf.
    band.fill(float(kEdgeBand * std::max(in.grid.cellW, in.grid.cellH)));
    const Vec4s edgeHalf = halvesOf(*in.analysedSlots, plan, band);
    glUniform4fv(change_.uniform("uHalf"), kWindowSlots, edgeHalf[0].data());
    glUniform4iv(change_.uniform("uEdge"), kWindowSlots, plan.edge[0].data());
    triangle.draw();

    glBindFramebuffer(GL_FRAMEBUFFER, momentFramebuffer_);
    glUseProgram(moments_.id());
    // Texture unit 1 is still active, so the changes replace the current coverage there; unit 0 is
    // rebound for each row below.
    glBindTexture(GL_TEXTURE_2D, changes_.colour.id);
    glUniform1i(moments_.uniform("uChanges"), 1);
    glUniform1i(moments_.uniform("uCoverage"), 0);
    glUniform1i(moments_.uniform("uParts"), kParts);
    glUniform2f(moments_.uniform("uCell"), float(in.grid.cellW), float(in.grid.cellH));
    glUniform4iv(moments_.uniform("uSearch"), kWindowSlots, plan.search[0].data());
    glUniform1iv(moments_.uniform("uNeighbours"), kWindowSlots, plan.neighbours.data());
    glActiveTexture(GL_TEXTURE0);
    // Row 0 measures the analysis the tracks came from, row 1 this frame's, both under the
    // analysed boxes, which the reach is measured from.
    const Vec4s half = halvesOf(*in.analysedSlots, plan, plan.reach);
    glUniform4fv(moments_.uniform("uBox"), kWindowSlots, in.analysedSlots->c[0].data());
    glUniform4fv(moments_.uniform("uHalf"), kWindowSlots, half[0].data());
    const GLuint coverage[2] = {in.analysed, in.now};
    for (int frame = 0; frame < 2; ++frame) {
        glBindTexture(GL_TEXTURE_2D, coverage[frame]);
        // Frame 0 draws the analysed coverage into row 0 and frame 1 the current coverage into row
        // 1 of all three textures.
        glViewport(0, frame, kMomentWidth, 1);
        triangle.draw();
    }

    glBindFramebuffer(GL_FRAMEBUFFER, drawn_.framebuffer);
    glViewport(0, 0, kWindowSlots, kDrawnRows);
    glUseProgram(windows_.id());
    const char* samplers[3] = {"uMoments", "uMoments2", "uExtent"};
    // The moment textures take units 0..2, leaving them bound as the header describes.
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, momentTextures_[size_t(i)].id);
        glUniform1i(windows_.uniform(samplers[i]), i);
    }
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(windows_.uniform("uParts"), kParts);
    glUniform2f(windows_.uniform("uCell"), float(in.grid.cellW), float(in.grid.cellH));
    glUniform4fv(windows_.uniform("uHalf"), kWindowSlots, half[0].data());
    glUniform4fv(windows_.uniform("uAnalysed"), kBlockRows * kWindowSlots,
                 in.analysedSlots->c[0].data());
    glUniform4fv(windows_.uniform("uExtrapolated"), kBlockRows * kWindowSlots,
                 in.extrapolatedSlots->c[0].data());
    glUniform1i(windows_.uniform("uFollowRotation"), in.followRotation ? 1 : 0);
    glUniform1fv(windows_.uniform("uPlanned"), kWindowSlots, plan.planned.data());
    triangle.draw();
    // drawn_'s framebuffer stays bound.
    return true;
}

bool MotionPass::hold(const SlotUniforms& slots) {
    if (!ensureTargets()) return false;
    // Rows past the block start as zeros, so the catch-up row and the row flagging unmeasured
    // windows say no catch-up and nothing lost.
    std::array<float, kWindowSlots * 4 * kDrawnRows> rows{};
    std::copy(slots.c[0].data(), slots.c[0].data() + kWindowSlots * 4 * kBlockRows, rows.data());
    glBindTexture(GL_TEXTURE_2D, drawn_.colour.id);
    // Row r, slot s lands at element r × kWindowSlots + s, the order the block's arrays are copied
    // in.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWindowSlots, kDrawnRows, GL_RGBA, GL_FLOAT,
                    rows.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void MotionPass::store(const qx::UniformBuffer& windows) const {
    // The block's arrays are the target's rows, bottom first, as std140 lays them out; the copy
    // stays on the GPU.
    windows.copyFrom(drawn_.framebuffer, kWindowSlots);
}

void MotionPass::release() {
    change_.release();
    moments_.release();
    windows_.release();
    if (momentFramebuffer_) glDeleteFramebuffers(1, &momentFramebuffer_);
    // Zeroed so a later ensureTargets builds the targets again.
    momentFramebuffer_ = 0;
    for (qx::Texture& t : momentTextures_)
        t.release();
    drawn_.release();
    changes_.release();
}

} // namespace panefill

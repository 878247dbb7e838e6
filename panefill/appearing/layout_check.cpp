/*
 * Runs two passes whose outcome stays on the GPU. The check program draws one RGBA32F texel per
 * grid row into counts_, given up to four analysis frames, the analysed windows' boxes with their
 * reach, and the widened untracked boxes as inputs. The decide program reduces counts_ and the
 * motion windows to one texel, inside an any-samples-passed query. Other passes render
 * conditionally on that query.
 */
#include "layout_check.h"

#include "gl/shader_source.h"
#include "panefill_effect_shaders.h"

namespace panefill {

bool LayoutCheck::build(const std::string& vertexSource) {
    return check_.build(vertexSource, qx::fragmentSource(shaders::panefill_appearing_check, false),
                        "panefill-appearing-check") &&
           decide_.build(vertexSource,
                         qx::fragmentSource(shaders::panefill_appearing_decide, false),
                         "panefill-appearing-decide");
}

bool LayoutCheck::draw(const LayoutCheckInputs& in, const qx::FullscreenTriangle& triangle) {
    // Four sampler uniforms exist, so one to four frames are accepted.
    if (check_.id() == 0 || decide_.id() == 0 || in.frameCount < 1 || in.frameCount > 4) {
        return false;
    }
    const int rows = in.grid.gridH;
    // Example: gridH 36 gives a 36 × 1 counts target.
    if (!counts_.ensure(rows, 1, GL_RGBA32F, false) || !decision_.ensure(1, 1, GL_RGBA32F, false)) {
        return false;
    }
    // The query is generated on the first draw and reused afterwards.
    if (query_ == 0) glGenQueries(1, &query_);

    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, counts_.framebuffer);
    glViewport(0, 0, rows, 1);
    glUseProgram(check_.id());
    const char* samplers[4] = {"uFrame0", "uFrame1", "uFrame2", "uFrame3"};
    for (int i = 0; i < 4; ++i) {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        // Samplers past frameCount get frames[0] so each one samples a bound texture; with
        // frameCount 2, units 2 and 3 both read frames[0].
        glBindTexture(GL_TEXTURE_2D, in.frames[size_t(i < in.frameCount ? i : 0)]);
        glUniform1i(check_.uniform(samplers[i]), i);
    }
    glUniform1i(check_.uniform("uFrames"), in.frameCount);
    glUniform1i(check_.uniform("uAnalysedHeld"), in.analysedHeld ? 1 : 0);
    glUniform2f(check_.uniform("uCell"), float(in.grid.cellW), float(in.grid.cellH));
    std::array<std::array<float, 4>, kWindowSlots> reach{};
    for (int s = 0; s < kWindowSlots; ++s) {
        // Per slot: the half sizes grown by the reach, and 1 when the slot is drawn; half sizes 40
        // × 20 with reach 6 give {46, 26, 1, 0}.
        const float r = in.plan->reach[size_t(s)];
        reach[size_t(s)] = {in.analysed->e[s][0] + r, in.analysed->e[s][1] + r,
                            in.analysed->drawn(s) ? 1.0f : 0.0f, 0.0f};
    }
    glUniform4fv(check_.uniform("uBox"), kWindowSlots, in.analysed->c[0].data());
    glUniform4fv(check_.uniform("uReach"), kWindowSlots, reach[0].data());
    // Unused entries stay zero; uOthers tells the shader how many are valid.
    std::array<std::array<GLint, 4>, kMostUntrackedBoxes> others{};
    const int otherCount = in.untracked != nullptr ? in.untracked->count : 0;
    for (int k = 0; k < otherCount; ++k) {
        const CellBox& b = in.untracked->boxes[size_t(k)];
        const int r = in.untrackedReach;
        // Example: cells 3..7 with reach 2 become 1..9 on both axes.
        others[size_t(k)] = {b.x0 - r, b.y0 - r, b.x1 + r, b.y1 + r};
    }
    glUniform4iv(check_.uniform("uOther"), kMostUntrackedBoxes, others[0].data());
    glUniform1i(check_.uniform("uOthers"), otherCount);
    triangle.draw();

    glBindFramebuffer(GL_FRAMEBUFFER, decision_.framebuffer);
    glViewport(0, 0, 1, 1);
    glUseProgram(decide_.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, counts_.colour.id);
    glActiveTexture(GL_TEXTURE1);
    // When motion was not measured, counts_ stands in so uMotion still samples a bound texture;
    // uMotionMeasured tells the shader to ignore it.
    glBindTexture(GL_TEXTURE_2D, in.motionMeasured ? in.motionWindows : counts_.colour.id);
    glUniform1i(decide_.uniform("uCounts"), 0);
    glUniform1i(decide_.uniform("uMotion"), 1);
    glUniform1i(decide_.uniform("uRows"), rows);
    glUniform1f(decide_.uniform("uCells"), float(in.grid.gridW) * float(in.grid.gridH));
    glUniform1f(decide_.uniform("uLeastNew"), in.leastNew);
    glUniform1i(decide_.uniform("uMotionMeasured"), in.motionMeasured ? 1 : 0);
    // Only the decide draw is counted, so the query reports whether its one pixel was written.
    glBeginQuery(GL_ANY_SAMPLES_PASSED, query_);
    triangle.draw();
    glEndQuery(GL_ANY_SAMPLES_PASSED);
    // Counting down leaves unit 0 active.
    for (int i = 3; i >= 0; --i) {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return true;
}

void LayoutCheck::release() {
    check_.release();
    decide_.release();
    counts_.release();
    decision_.release();
    // Zeroing after deletion makes a second release() harmless.
    if (query_ != 0) glDeleteQueries(1, &query_);
    query_ = 0;
}

} // namespace panefill

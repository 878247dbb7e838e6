/*
 * Runs three fullscreen passes, each reading the target of the one before. The numbers pass writes
 * one row holding a texel per found window followed by a texel per slot, using the regions, the
 * decision and the expected tracks. The windows pass writes a kWindowSlots × 8 block using the
 * drawn windows, those numbers and the regions. The labels pass writes one R8 byte per analysis
 * cell using the kept cells and the numbers. Each draw can be made conditional on a query.
 * expectTracks predicts track poses on the CPU, and store() has the GPU copy the block into the
 * compositing uniform buffer.
 */
#include "window_numbers.h"

#include "gl/shader_source.h"
#include "panefill_effect_shaders.h"

namespace panefill {

namespace {

constexpr int kNumbersWidth = WindowNumbers::kFound + kWindowSlots;
constexpr int kWindowRows = 8;

// Draws under the query when there is one.
void drawOn(GLuint onlyIf, const qx::FullscreenTriangle& triangle) {
    // GL_QUERY_WAIT makes the GPU, not the CPU, wait for the result; when no samples passed, the
    // draw is discarded.
    if (onlyIf != 0) glBeginConditionalRender(onlyIf, GL_QUERY_WAIT);
    triangle.draw();
    if (onlyIf != 0) glEndConditionalRender();
}

// glUniform1i sets the program in use, so the caller must have called glUseProgram on program
// first.
void bindTexture(qx::Program& program, const char* name, int unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(program.uniform(name), unit);
}

} // namespace

TrackExpectations expectTracks(const WindowSlots& slots, uint64_t frame, bool follow3D) {
    TrackExpectations out;
    for (int s = 0; s < kWindowSlots; ++s) {
        const WindowTrack& t = slots[size_t(s)];
        // Inactive slots keep zero pose and active 0.
        if (!t.active) continue;
        // Example: centre x 100, velocity 2 per frame, lastFrame 7, frame 10 gives dt 3 and a
        // predicted x of 106.
        const double dt = double(frame - t.lastFrame);
        out.track[size_t(s)] = {float(t.centre[0] + t.velocity[0] * dt),
                                float(t.centre[1] + t.velocity[1] * dt), float(t.halfSize[0]),
                                float(t.halfSize[1])};
        // Without 3D follow the angle stays at its last measured value.
        out.angle[size_t(s)] = float(follow3D ? t.angle + t.angleRate * dt : t.angle);
        out.active[size_t(s)] = 1;
    }
    return out;
}

bool WindowNumbers::build(const std::string& vertexSource) {
    // && short-circuits, so a failed build leaves the later programs unbuilt.
    const auto make = [&](qx::Program& p, const char* body, const char* name) {
        return p.build(vertexSource, qx::fragmentSource(body, false), name);
    };
    return make(numbersProgram_, shaders::panefill_appearing_numbers,
                "panefill-appearing-numbers") &&
           make(windowsProgram_, shaders::panefill_appearing_windows,
                "panefill-appearing-windows") &&
           make(labelsProgram_, shaders::panefill_appearing_labels, "panefill-appearing-labels");
}

bool WindowNumbers::draw(const NumbersInputs& in, const qx::FullscreenTriangle& triangle,
                         GLuint onlyIf) {
    if (numbersProgram_.id() == 0 || windowsProgram_.id() == 0 || labelsProgram_.id() == 0) {
        return false;
    }
    // Only the labels target follows the grid size; the other two have a fixed size.
    if (!numbers_.ensure(kNumbersWidth, 1, GL_RGBA32F, false) ||
        !found_.ensure(kWindowSlots, kWindowRows, GL_RGBA32F, false) ||
        !labels_.ensure(in.gridW, in.gridH, GL_R8, false)) {
        return false;
    }
    glDisable(GL_BLEND);

    glBindFramebuffer(GL_FRAMEBUFFER, numbers_.framebuffer);
    glViewport(0, 0, kNumbersWidth, 1);
    glUseProgram(numbersProgram_.id());
    bindTexture(numbersProgram_, "uRegions", 0, in.regions);
    bindTexture(numbersProgram_, "uDecision", 1, in.decision);
    // in.tracks must be non-null; it is read here and in the windows pass.
    glUniform4fv(numbersProgram_.uniform("uTrack"), kWindowSlots, in.tracks->track[0].data());
    glUniform1iv(numbersProgram_.uniform("uActive"), kWindowSlots, in.tracks->active.data());
    glUniform1f(numbersProgram_.uniform("uCellW"), float(in.cellW));
    drawOn(onlyIf, triangle);

    glBindFramebuffer(GL_FRAMEBUFFER, found_.framebuffer);
    glViewport(0, 0, kWindowSlots, kWindowRows);
    glUseProgram(windowsProgram_.id());
    bindTexture(windowsProgram_, "uWindows", 0, in.windows);
    // Reads the numbers written just above, so the draws must stay in this order.
    bindTexture(windowsProgram_, "uNumbers", 1, numbers_.colour.id);
    bindTexture(windowsProgram_, "uRegions", 2, in.regions);
    glUniform1fv(windowsProgram_.uniform("uTrackAngle"), kWindowSlots, in.tracks->angle.data());
    glUniform1f(windowsProgram_.uniform("uOutH"), float(in.outH));
    glUniform1f(windowsProgram_.uniform("uAgree"), float(in.agree));
    glUniform1i(windowsProgram_.uniform("uFollowRotation"), in.followRotation ? 1 : 0);
    glUniform1i(windowsProgram_.uniform("uOuterBox"), in.outerBox ? 1 : 0);
    drawOn(onlyIf, triangle);

    glBindFramebuffer(GL_FRAMEBUFFER, labels_.framebuffer);
    glViewport(0, 0, in.gridW, in.gridH);
    glUseProgram(labelsProgram_.id());
    // Per cell, the kept window is mapped through the numbers into the label byte.
    bindTexture(labelsProgram_, "uKept", 0, in.kept);
    bindTexture(labelsProgram_, "uNumbers", 1, numbers_.colour.id);
    drawOn(onlyIf, triangle);

    // Counting down leaves unit 0 active.
    for (int unit = 2; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return true;
}

void WindowNumbers::store(const qx::UniformBuffer& windows) const {
    // Reads found_, so it must follow draw() in the same frame to copy that frame's windows.
    windows.copyFrom(found_.framebuffer, kWindowSlots);
}

void WindowNumbers::release() {
    numbersProgram_.release();
    windowsProgram_.release();
    labelsProgram_.release();
    numbers_.release();
    found_.release();
    labels_.release();
}

} // namespace panefill

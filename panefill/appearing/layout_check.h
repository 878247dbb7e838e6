// Whether this frame's windows must be found afresh on the GPU: decided by the GPU itself, into an
// occlusion query that the passes finding them are rendered on, so that a frame whose windows the
// tracks and their motion already hold pays for two small passes only, and the CPU never waits.
#pragma once

#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "gl/render_target.h"
#include "motion_plan.h"
#include "windows/untracked_boxes.h"

#include <array>

namespace panefill {

struct LayoutCheckInputs {
    // The analyses from the one the tracks were made from (when analysedHeld) to this frame's,
    // oldest first, at most four; with analysedHeld false, only this frame's.
    std::array<GLuint, 4> frames{};
    int frameCount = 0;
    bool analysedHeld = false;
    MotionGrid grid;
    const SlotUniforms* analysed = nullptr; // the windows as of the tracks' analyses
    const MotionPlan* plan = nullptr;       // their reach
    // The regions of that analysis that no window holds, and how far, in cells, they may have
    // moved since.
    const UntrackedBoxes* untracked = nullptr;
    int untrackedReach = 0;
    // The cells of the smallest window ("Min Area", at least 3): fewer new window cells hold no
    // new window.
    float leastNew = 3;
    // The motion pass's windows, whose row 7 tells a window whose motion was not measured.
    GLuint motionWindows = 0;
    bool motionMeasured = false;
};

// Render thread only. Ownership: owns its programs, targets and query; released only by
// release().
class LayoutCheck {
public:
    bool build(const std::string& vertexSource);

    // Draws the check and, under the query, the decision. False, having drawn nothing, when the
    // programs or targets are not there. Leaves its own framebuffer bound and texture unit 0
    // active.
    bool draw(const LayoutCheckInputs& in, const qx::FullscreenTriangle& triangle);

    // Whether samples passed: the windows must be found afresh. Valid after a draw that returned
    // true.
    GLuint query() const { return query_; }
    // One texel: y 1 where the tracks start over (a cut).
    GLuint decisionTexture() const { return decision_.colour.id; }

    void release();

private:
    qx::Program check_;
    qx::Program decide_;
    qx::RenderTarget counts_;
    qx::RenderTarget decision_;
    GLuint query_ = 0;
};

} // namespace panefill

// Windows that appear in this frame, found and numbered on the GPU in this frame: when a clip
// starts, cuts to another layout, or a window changes beyond what its motion explains. The check
// decides on the GPU whether the frame needs it; the passes that find the windows, number them and
// label the cells are rendered on that decision, so that the CPU never waits and a frame that
// does not need them pays for the check alone.
#pragma once

#include "layout_check.h"
#include "region_pass.h"
#include "window_numbers.h"

namespace panefill {

struct AppearingInputs {
    LayoutCheckInputs check;
    RegionInputs regions;
    NumbersInputs numbers; // regions, kept and decision are filled in by the pass
};

// Render thread only. Ownership: owns its passes; released only by release().
class AppearingPass {
public:
    bool build(const std::string& vertexSource);

    // Draws the check and, rendered on it, the passes that find the windows afresh, and has the
    // GPU copy the windows so found into windows, the compositing program's block (which only a
    // draw rendered on query() may read: on other frames it holds nothing of use);
    // labelsTexture() is filled on the frames that need it. False when a program or target is
    // missing.
    bool draw(AppearingInputs& in, const qx::FullscreenTriangle& triangle,
              const qx::UniformBuffer& windows);

    // Draws every pass once, none of them on the check, so that a driver that makes a program's
    // code at its first draw does it now, while the host expects a pause, and not in the first
    // frame a clip starts. False when a program or target is missing.
    bool prime(AppearingInputs& in, const qx::FullscreenTriangle& triangle);

    // What the compositing pass renders on: samples passed when the windows were found afresh.
    GLuint query() const { return check_.query(); }
    GLuint labelsTexture() const { return numbers_.labelsTexture(); }

    void release();

private:
    // The passes after the check rendered on it when checked, else always.
    bool drawOn(AppearingInputs& in, const qx::FullscreenTriangle& triangle, bool checked);

    LayoutCheck check_;
    RegionPass regions_;
    WindowNumbers numbers_;
};

} // namespace panefill

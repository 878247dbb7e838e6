// The motion pass: how far each tracked window moved, turned and scaled between the analysis its
// track was made from and this frame's, measured on the GPU and applied to the windows the
// compositing pass draws in the same frame, without the CPU waiting for any of it.
#pragma once

#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "gl/render_target.h"
#include "gl/texture.h"
#include "gl/uniform_buffer.h"
#include "motion_plan.h"

#include <array>

namespace panefill {

// What one pass measures and where it starts from.
struct MotionInputs {
    GLuint analysed = 0; // the analysis the tracks were made from (RGBA8, coverage in red)
    GLuint now = 0;      // this frame's analysis, of the same size
    MotionGrid grid;
    const SlotUniforms* analysedSlots = nullptr;     // packAnalysedSlotUniforms
    const SlotUniforms* extrapolatedSlots = nullptr; // packSlotUniforms
    const MotionPlan* plan = nullptr;
    bool followRotation = true;
};

// Render thread only. Ownership: owns its programs and targets; released only by release().
class MotionPass {
public:
    // Each window's search rows are shared out among this many fragments: enough that the
    // moments target spans several of a tiled rasteriser's 64-pixel tiles, which its threads
    // share out.
    static constexpr int kParts = 16;

    // Builds the three programs; false, logged by the program, when any fails.
    bool build(const std::string& vertexSource);

    // Finds which windows' edges changed, draws the moments of both analyses for those and then
    // the windows as this frame shows them. Returns false, having drawn nothing, when the
    // programs or targets are not there.
    // Leaves its own framebuffer bound, blending off, texture unit 0 active and units 0..2
    // holding its textures.
    bool draw(const MotionInputs& in, const qx::FullscreenTriangle& triangle);

    // In place of a draw: the windows as slots has them, with no catch-up and nothing lost.
    // False when the target is not there.
    bool hold(const SlotUniforms& slots);

    // Has the GPU copy the windows drawn or held into windows (sizeof(SlotUniforms) bytes), the
    // compositing program's block. Leaves the windows' framebuffer bound and no buffer bound to
    // GL_PIXEL_PACK_BUFFER.
    void store(const qx::UniformBuffer& windows) const;

    // The windows as drawn or held, one texel per slot and block row, with the catch-up
    // rectangles in row 6 and in row 7 x 1 where a window's motion could not be measured though
    // it has coverage.
    GLuint windowsTexture() const { return drawn_.colour.id; }

    void release();

private:
    bool ensureTargets();

    qx::Program change_;
    qx::Program moments_;
    qx::Program windows_;
    // The moments pass's three outputs, kWindowSlots × kParts wide, a row per analysis.
    GLuint momentFramebuffer_ = 0;
    std::array<qx::Texture, 3> momentTextures_;
    // Per slot and part, whether the window's edge changed.
    qx::RenderTarget changes_;
    // One texel per slot and row of the compositing program's block, and the catch-up row.
    qx::RenderTarget drawn_;
};

} // namespace panefill

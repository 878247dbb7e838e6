// Numbers for the windows found on the GPU in this frame, by the tracker's rules, and what the
// compositing pass then draws: the windows' block rows and a label per analysis cell.
#pragma once

#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "gl/render_target.h"
#include "gl/uniform_buffer.h"
#include "windows/window_track.h"

#include <array>
#include <cstdint>

namespace panefill {

// What the tracks expect of each slot in the frame being drawn, as the tracker predicts a slot
// when it matches an analysis: the centre moved on by its rate (tracker coordinates, y down), the
// half sizes, and the angle (moved on by its rate with 3D follow). Pure.
struct TrackExpectations {
    std::array<std::array<float, 4>, kWindowSlots> track{}; // centre x, y, half sizes
    std::array<float, kWindowSlots> angle{};
    std::array<int, kWindowSlots> active{};
};
TrackExpectations expectTracks(const WindowSlots& slots, uint64_t frame, bool follow3D);

struct NumbersInputs {
    GLuint regions = 0;  // the windows found (32 × 3)
    GLuint kept = 0;     // per analysis cell, the found window holding it or -1
    GLuint decision = 0; // y: the tracks start over
    // The windows as drawn so far (the motion pass's target, 12 × 8).
    GLuint windows = 0;
    const TrackExpectations* tracks = nullptr;
    int gridW = 0, gridH = 0;
    double cellW = 1;
    double outH = 1;
    double agree = 1; // pixels a found window may lie from the drawn one and keep its pose
    bool followRotation = true;
    bool outerBox = false;
};

// Render thread only. Ownership: owns its programs and targets; released only by release().
class WindowNumbers {
public:
    static constexpr int kFound = 32;

    bool build(const std::string& vertexSource);

    // Draws the numbers, the windows and the labels, every draw rendered on onlyIf when it is
    // not 0. False, having drawn nothing, when the programs or
    // targets are not there. Leaves its own framebuffer bound and texture unit 0 active.
    bool draw(const NumbersInputs& in, const qx::FullscreenTriangle& triangle, GLuint onlyIf);

    // Per found window its slot and per slot its window (see the numbers program), and the
    // labels, gridW × gridH R8 as the window finder's label bytes.
    GLuint numbersTexture() const { return numbers_.colour.id; }
    GLuint labelsTexture() const { return labels_.colour.id; }
    // The windows as drawn from here, one texel per slot and block row (12 × 8, rows 6 and 7
    // empty).
    GLuint windowsTexture() const { return found_.colour.id; }

    // Has the GPU copy the windows drawn into windows (sizeof(SlotUniforms) bytes), the
    // compositing program's block; not rendered on any query. Leaves the windows' framebuffer
    // bound and no buffer bound to GL_PIXEL_PACK_BUFFER.
    void store(const qx::UniformBuffer& windows) const;

    void release();

private:
    qx::Program numbersProgram_;
    qx::Program windowsProgram_;
    qx::Program labelsProgram_;
    qx::RenderTarget numbers_;
    qx::RenderTarget found_;
    qx::RenderTarget labels_;
};

} // namespace panefill

// The analysis program specialised on the window mode, which compiles the other modes' loops
// away; it measures the same bytes as the general program.
#pragma once

#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "option_codes.h"

#include <array>

namespace panefill {

// One program per window mode, each built when first asked for.
// Ownership: owns its programs; released only by release(). Thread-safety: render thread.
class AnalysisVariants {
public:
    // Builds the program of the mode, waiting for it, and draws it once (drawOnce), so that a
    // driver that generates code at a program's first draw does it now. Returns whether
    // it was built; a failure is logged with the program's name. Leaves framebuffer 0 bound, no
    // program in use and texture unit 0 empty and active.
    bool prepare(int windowFrom, const qx::FullscreenTriangle& triangle);

    // The program of the mode when it is ready to draw, else null (the caller draws with the
    // general program). Starts building it when not yet started and never waits where the
    // driver compiles in the background.
    qx::Program* find(int windowFrom);

    void release();

private:
    std::array<qx::Program, kWindowFromGreen + 1> modes_;
};

} // namespace panefill

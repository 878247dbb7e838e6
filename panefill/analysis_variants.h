// The analysis program specialised on the window mode, which compiles the other modes' loops
// away, and in alpha mode on whether cells of one alpha may skip their taps (gatherExact); it
// measures the same bytes as the general program.
#pragma once

#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "option_codes.h"

#include <array>
#include <string>

namespace panefill {

// The preprocessor lines of the program for the mode, with the alpha mode's shortcut or without.
std::string analysisDefinitions(int windowFrom, bool gather);

// One program per window mode, each built when first asked for.
// Ownership: owns its programs; released only by release(). Thread-safety: render thread.
class AnalysisVariants {
public:
    // Builds the program of the mode, waiting for it, and draws it once (drawOnce), so that a
    // driver that generates code at a program's first draw does it now. Returns whether
    // it was built; a failure is logged with the program's name. Leaves framebuffer 0 bound, no
    // program in use and texture unit 0 empty and active.
    bool prepare(int windowFrom, bool gather, const qx::FullscreenTriangle& triangle);

    // The program of the mode when it is ready to draw, else null (the caller draws with the
    // general program). Starts building it when not yet started and never waits where the
    // driver compiles in the background.
    qx::Program* find(int windowFrom, bool gather);

    void release();

private:
    qx::Program& program(int& windowFrom, bool& gather);

    std::array<qx::Program, kWindowFromGreen + 1> modes_;
    qx::Program alphaGather_;
};

} // namespace panefill

// The analysis program specialised on the window mode, which compiles the other modes' loops
// away, and in alpha mode on how many gathers show that a cell's texels share one alpha
// (gatherSpan), for cells that may then skip their taps; it measures the same bytes as the
// general program.
#pragma once

#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "option_codes.h"
#include "texture_reads.h"

#include <array>
#include <string>

namespace panefill {

// The preprocessor lines of the program for the mode, with the alpha mode's shortcut when span
// has gathers.
std::string analysisDefinitions(int windowFrom, GatherSpan span);

// One program per window mode, and in alpha mode per span of gathers, each built when first
// asked for.
// Ownership: owns its programs; released only by release(). Thread-safety: render thread.
class AnalysisVariants {
public:
    // Builds the program of the mode, waiting for it, and draws it once (drawOnce), so that a
    // driver that generates code at a program's first draw does it now. Returns whether
    // it was built; a failure is logged with the program's name. Leaves framebuffer 0 bound, no
    // program in use and texture unit 0 empty and active.
    bool prepare(int windowFrom, GatherSpan span, const qx::FullscreenTriangle& triangle);

    // The program of the mode when it is ready to draw, else null (the caller draws with the
    // general program). Starts building it when not yet started and never waits where the
    // driver compiles in the background.
    qx::Program* find(int windowFrom, GatherSpan span);

    void release();

private:
    qx::Program& program(int& windowFrom, GatherSpan& span);

    std::array<qx::Program, kWindowFromGreen + 1> modes_;
    std::array<qx::Program, kMostGathers * kMostGathers> alphaGather_;
};

} // namespace panefill

// The analysis pass: one texel per analysis cell holding the cell's window coverage.
#pragma once

#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "gl/render_target.h"

#include <utility>

namespace panefill {

// What the analysis program measures and on which picture.
struct AnalysisInputs {
    GLuint frameClip = 0;                // borrowed host texture
    std::pair<float, float> srcUV{1, 1}; // used part of it
    int windowFrom = 0;                  // 0 alpha, 1 black, 2 white, 3 green
    float threshold = 0.5f;
};

// Draws the analysis program into target (one texel per cell; its size is the grid's), leaving
// that framebuffer bound for the read-back, blending off and texture unit 0 active. Every texel
// is written, so the target needs no clearing. Render thread only.
void drawAnalysis(qx::Program& analyze, const qx::FullscreenTriangle& triangle,
                  const qx::RenderTarget& target, const AnalysisInputs& in);

} // namespace panefill

// llvmpipe, and other drivers, generate a program's machine code at its first draw, for the
// texture formats and filters it meets; a frame that draws a program first pauses for it.
#pragma once

#include "gl/fullscreen_triangle.h"
#include "gl/program.h"

namespace panefill {

// Draws program once into a 1 × 1 target, with 1 × 1 textures of the kinds the effect meets on
// units 0..units − 1: RGBA8 pictures filtered linearly on units 0 and 1, the R8 labels, nearest,
// on unit 2; samplers uDst, uSrc and uLabel (or uSrc alone for one unit) point at them, and with
// three units a buffer of no drawn windows backs the compositing program's windows. Waits for
// the draw. Leaves framebuffer 0 bound, no program in use and units 0..units − 1 empty,
// unit 0 active.
void drawOnce(qx::Program& program, const qx::FullscreenTriangle& triangle, int units);

} // namespace panefill

// How many scissor boxes one draw of the full-screen triangle may take on the current context.
#pragma once

namespace qx {

// Whether boxesPerDraw boxes in one instanced draw, each instance through its own viewport
// (fullscreenVertexSource(boxesPerDraw)), give the pixels that one draw per box gives, right
// after a program that writes no viewport index has drawn. Draws a small pattern both ways and
// reads it back once, so it waits for the GPU. Leaves framebuffer 0 bound, no program in use,
// the scissor test and blending off and the viewport changed. Render thread only.
bool drawsBoxesPerInstance(int boxesPerDraw);

// As many viewports as the context has, up to 16, where the vertex stage can choose one per
// instance and drawsBoxesPerInstance shows it works; else 1, with one log line saying why,
// the first time in the process that each reason applies.
// Waits for the GPU as drawsBoxesPerInstance does, so it belongs where a host expects a pause.
int scissorBoxesPerDraw();

} // namespace qx

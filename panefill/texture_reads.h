// When a program may read a host picture more cheaply than by filtered samples and still get
// exactly the values the samples would give. Each function binds the picture to the active
// texture unit to ask GL. Render thread only.
#pragma once

#include "ffgl_abi.h"

namespace panefill {

// Whether reading the picture's texel at each output pixel gives exactly what the filtered sample
// at the pixel's centre gives: the picture is plainly sampled (below) and its used and allocated
// sizes are the output's.
bool centreFetchExact(const ffgl::FFGLTextureStruct& picture, int outW, int outH);

// Whether the analysis may gather a cell's texels to see that they share one alpha, and take that
// alpha for every tap: the picture is plainly sampled and a cell of the gridW × gridH grid spans
// at most kGatherCellTexels texels each way, which keeps the gathers fewer than the taps.
bool gatherExact(const ffgl::FFGLTextureStruct& picture, int gridW, int gridH);

constexpr double kGatherCellTexels = 6;

// Plainly sampled: RGBA8, no sampler object overriding the texture's own filters, and neither
// filter reading mipmaps; filtering equal texels then returns their value.
bool plainlySampled(const ffgl::FFGLTextureStruct& picture);

} // namespace panefill

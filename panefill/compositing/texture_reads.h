// When a program may read a host picture more cheaply than by filtered samples and still get
// exactly the values the samples would give. Each function binds the picture to the active
// texture unit to ask GL. Render thread only.
#pragma once

#include "ffgl_abi.h"

namespace panefill {

// Whether reading the picture's texel at each output pixel gives what the filtered sample at the
// pixel's centre gives: the picture is plainly sampled (below) and its used and allocated sizes
// are the output's. GL lets a filter's weights be inexact, so this is bit-exact only where the
// driver weights a texel's centre exactly, as llvmpipe does; softpipe lands within 1/255 (120
// against 119 on an 8-bit target).
bool centreFetchExact(const ffgl::FFGLTextureStruct& picture, int outW, int outH);

// Whether the analysis may gather a cell's texels to see that they share one alpha, and take that
// alpha for every tap: the picture is plainly sampled and a cell of the gridW × gridH grid spans
// at most kGatherCellTexels texels each way, which keeps the gathers fewer than the taps.
bool gatherExact(const ffgl::FFGLTextureStruct& picture, int gridW, int gridH);

constexpr double kGatherCellTexels = 6;

// How many 2 × 2 gathers, across and up, from the lowest texel a cell's taps can read, cover every
// texel they can read; 0 × 0 where gatherExact does not hold.
struct GatherSpan {
    int cols = 0;
    int rows = 0;
    bool operator==(const GatherSpan& o) const { return cols == o.cols && rows == o.rows; }
};
GatherSpan gatherSpan(const ffgl::FFGLTextureStruct& picture, int gridW, int gridH);

// The span for cells cellW × cellH texels of a plainly sampled picture: 0 × 0 when a cell is
// wider or taller than kGatherCellTexels.
GatherSpan gatherSpanOfCells(double cellW, double cellH);

// The same along one axis for cells cellTexels wide: the taps span 5/6 of the cell and read a
// texel beyond it either side, and the analysis widens that by 1/64 of a texel each way.
int gathersAcross(double cellTexels);

// gathersAcross(kGatherCellTexels): the most gathers a span has each way.
constexpr int kMostGathers = 4;

// Plainly sampled: RGBA8, no sampler object overriding the texture's own filters, and neither
// filter reading mipmaps; filtering equal texels then returns their value.
bool plainlySampled(const ffgl::FFGLTextureStruct& picture);

} // namespace panefill

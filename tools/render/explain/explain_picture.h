// The picture --explain writes: the frame clip dimmed, every region of window cells outlined and
// named.
#pragma once

#include "drawing/label_painter.h"
#include "picture.h"
#include "region_verdicts.h"

#include <vector>

namespace qxrender {

// The outline of a dropped region.
constexpr LabelColour kDroppedColour{255, 48, 48};

// The outline and number colour of window number 1..12: bright, apart from each other and from
// the dropped regions' red.
LabelColour windowColour(int number);

LabelColour outlineColour(const RegionVerdict& region);

// Lines this many pixels wide run along the inside of each region's cells.
constexpr int kOutlineWidth = 3;

// Draws into out (8 bits, opaque, the clip's size) the clip flattened over a grey checkerboard
// at 40 %, each region of regions outlined in its colour along its cells (cellRegion per
// analysis cell, geometry over the clip) and named at its centre, by number or by reason; a
// region too small for its word keeps its outline alone.
// labels may be null: the outlines alone are drawn.
void drawExplanation(const Picture& clip, const std::vector<RegionVerdict>& regions,
                     const std::vector<int32_t>& cellRegion, const panefill::GridGeometry& geometry,
                     LabelPainter* labels, Picture* out);

} // namespace qxrender

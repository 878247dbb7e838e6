// The side-by-side picture: frame clip | layers below | result, each labelled.
#pragma once

#include "drawing/label_painter.h"
#include "picture.h"

namespace qxrender {

// Puts the three equally sized pictures next to each other into out (three times as wide), each
// over a grey checkerboard where it is not opaque, and labels each at its top-left corner when
// labels is given. The result is opaque.
void sideBySide(const Picture& clip, const Picture& below, const Picture& result,
                LabelPainter* labels, Picture* out);

} // namespace qxrender

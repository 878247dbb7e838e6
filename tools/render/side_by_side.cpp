/*
 * Joins three equal-sized panes (frame clip, layers below, result) left to right into one picture
 * three times the result's width, then optionally labels each pane.
 */
#include "side_by_side.h"

#include <algorithm>

namespace qxrender {

void sideBySide(const Picture& clip, const Picture& below, const Picture& result,
                LabelPainter* labels, Picture* out) {
    // Every pane is read at the result's size, so clip and below must have at least h rows of w
    // four-byte pixels each.
    const int w = result.width, h = result.height;
    out->resize(3 * w, h);
    const Picture* panes[3] = {&clip, &below, &result};
    for (int y = 0; y < h; ++y) {
        uint8_t* row = out->row(y);
        for (const Picture* pane : panes) {
            // copy_n returns the end of what it wrote, so each pane lands right after the one
            // before it.
            row = std::copy_n(pane->row(y), static_cast<size_t>(w) * 4, row);
        }
    }
    if (labels == nullptr) return;
    const char* names[3] = {"frame clip", "layers below", "result"};
    // The margin is 1/60 of the height, at least 2 pixels: 18 for 1080 rows.
    const int margin = std::max(2, h / 60);
    for (int i = 0; i < 3; ++i)
        labels->draw(out, i * w + margin, margin, names[i]);
}

} // namespace qxrender

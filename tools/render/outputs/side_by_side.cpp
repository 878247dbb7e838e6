#include "side_by_side.h"

#include <algorithm>

namespace qxrender {

void sideBySide(const Picture& clip, const Picture& below, const Picture& result,
                LabelPainter* labels, Picture* out) {
    const int w = result.width, h = result.height;
    out->resize(3 * w, h);
    const Picture* panes[3] = {&clip, &below, &result};
    // Over a checkerboard, as image editors show transparency, so that the frame clip's windows
    // and the result's clear parts read as such in any viewer.
    const int square = std::max(4, h / 24);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = out->row(y);
        for (const Picture* pane : panes) {
            const uint8_t* in = pane->row(y);
            for (int x = 0; x < w; ++x, in += 4, row += 4) {
                const unsigned board = ((x / square + (h - 1 - y) / square) % 2) ? 150 : 105;
                const unsigned keep = 255 - in[3];
                for (int c = 0; c < 3; ++c)
                    row[c] = static_cast<uint8_t>(in[c] + (board * keep + 127) / 255);
                row[3] = 255;
            }
        }
    }
    if (labels == nullptr) return;
    const char* names[3] = {"frame clip", "layers below", "result"};
    const int margin = std::max(2, h / 60);
    for (int i = 0; i < 3; ++i)
        labels->draw(out, i * w + margin, margin, names[i]);
}

} // namespace qxrender

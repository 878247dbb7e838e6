/*
 * Builds the --explain picture in three passes: the clip composited over a checkerboard and
 * dimmed, region outlines, then labels. The region ids of the analysis cells are first expanded to
 * one id per pixel. The regions are then indexed by id, so each outline pixel finds its verdict
 * and colour. Labels are centred on each region's centre, with a number for a window and a word
 * otherwise, and a small region is left unlabelled when its word would not fit.
 */
#include "explain_picture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qxrender {
namespace {

constexpr int kCheckerSquare = 16;
constexpr unsigned kDimPercent = 40;

// A channel of the clip as a byte, from either depth.
uint8_t channel(const Picture& clip, size_t index) {
    // A deep channel keeps its high byte: 51400 >> 8 gives 200.
    if (!clip.deep) return clip.rgba[index];
    return uint8_t(reinterpret_cast<const uint16_t*>(clip.rgba.data())[index] >> 8);
}

void dimOverChecker(const Picture& clip, Picture* out) {
    for (int y = 0; y < clip.height; ++y) {
        for (int x = 0; x < clip.width; ++x) {
            const size_t at = (size_t(y) * clip.width + x) * 4;
            // Squares of 16 pixels alternate by the parity of their column plus row.
            const bool light = ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 == 0;
            const unsigned grey = light ? 190 : 140;
            // The clip is flattened with premultiplied over: each channel plus the grey scaled by
            // what the clip's alpha leaves.
            const unsigned keep = 255 - channel(clip, at + 3);
            for (int k = 0; k < 3; ++k) {
                const unsigned flat = channel(clip, at + k) + (grey * keep + 127) / 255;
                // A fully transparent pixel on a light square flattens to 190 and dims to 76. An
                // opaque channel of 255 dims to 102.
                out->rgba[at + k] = uint8_t(flat * kDimPercent / 100);
            }
            // The output is always opaque.
            out->rgba[at + 3] = 255;
        }
    }
}

// Per pixel, top row first, the region its analysis cell belongs to, -1 for none.
std::vector<int32_t> pixelRegions(const std::vector<int32_t>& cellRegion,
                                  const panefill::GridGeometry& g, int width, int height) {
    std::vector<int32_t> map(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        // The map runs top row first while the grid's rows count up from the bottom, so the row is
        // flipped. Pixels past the last whole cell are clamped into the last row and column. With
        // 36 rows of 10 px, y 0 maps to row 35, and y 365 clamps to 35 and then flips to row 0.
        const int row = g.gridH - 1 - std::min(int(y / g.cellH), g.gridH - 1);
        for (int x = 0; x < width; ++x) {
            const int col = std::min(int(x / g.cellW), g.gridW - 1);
            map[size_t(y) * width + x] = cellRegion[size_t(row) * g.gridW + col];
        }
    }
    return map;
}

} // namespace

LabelColour windowColour(int number) {
    static const LabelColour colours[12] = {{255, 200, 0},   {0, 200, 255},   {120, 255, 80},
                                            {255, 110, 255}, {255, 255, 255}, {90, 140, 255},
                                            {255, 160, 80},  {0, 255, 190},   {200, 160, 255},
                                            {255, 230, 140}, {150, 220, 255}, {190, 255, 160}};
    // Numbers below 1 count as 1, and the colours repeat every 12: window 13 takes window 1's
    // colour.
    return colours[(std::max(number, 1) - 1) % 12];
}

LabelColour outlineColour(const RegionVerdict& region) {
    return region.verdict == Verdict::Window ? windowColour(region.number) : kDroppedColour;
}

void drawExplanation(const Picture& clip, const std::vector<RegionVerdict>& regions,
                     const std::vector<int32_t>& cellRegion, const panefill::GridGeometry& geometry,
                     LabelPainter* labels, Picture* out) {
    const int w = clip.width, h = clip.height;
    out->resize(w, h);
    dimOverChecker(clip, out);
    const std::vector<int32_t> map = pixelRegions(cellRegion, geometry, w, h);
    std::vector<const RegionVerdict*> byRegion;
    for (const RegionVerdict& r : regions) {
        // byRegion is indexed by region id and grows as needed. Ids with no verdict stay null.
        if (size_t(r.region) >= byRegion.size()) byRegion.resize(r.region + 1, nullptr);
        byRegion[r.region] = &r;
    }
    // A pixel is on the outline when a pixel within the outline's width, across or along, lies
    // in another region or beyond the picture.
    const auto other = [&](int x, int y, int32_t r) {
        return x < 0 || y < 0 || x >= w || y >= h || map[size_t(y) * w + x] != r;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int32_t r = map[size_t(y) * w + x];
            // Pixels in no region, or in a region without a verdict, get no outline.
            if (r < 0 || size_t(r) >= byRegion.size() || byRegion[r] == nullptr) continue;
            bool edge = false;
            // Looks up to kOutlineWidth pixels away in each of the four directions, so the line
            // lies on the inside of the region's border, and the picture's edge counts as a
            // border.
            for (int d = 1; d <= kOutlineWidth && !edge; ++d) {
                edge = other(x - d, y, r) || other(x + d, y, r) || other(x, y - d, r) ||
                       other(x, y + d, r);
            }
            if (!edge) continue;
            const LabelColour c = outlineColour(*byRegion[r]);
            // out rows run bottom first while y runs from the top, so the row is flipped. Only the
            // colour is overwritten, and alpha stays 255.
            uint8_t* p = out->row(h - 1 - y) + size_t(x) * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    if (labels == nullptr) return;
    for (const RegionVerdict& r : regions) {
        const std::string text =
            r.verdict == Verdict::Window ? std::to_string(r.number) : verdictWord(r.verdict);
        const LabelBox box = labels->box(text);
        // Specks keep their outline alone: their words would cover each other and the picture.
        if (r.verdict == Verdict::Small &&
            (box.width > r.right - r.left || box.height > r.bottom - r.top))
            continue;
        // The label is centred on the rounded centre: a centre of (100.4, 50.6) with a 30x20 box
        // gives a top-left corner of (85, 41).
        labels->draw(out, int(std::lround(r.centreX)) - box.width / 2,
                     int(std::lround(r.centreY)) - box.height / 2, text, outlineColour(r));
    }
}

} // namespace qxrender

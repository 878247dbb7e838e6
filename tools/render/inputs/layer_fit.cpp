#include "layer_fit.h"

#include "size_text.h"

#include <algorithm>
#include <cmath>

namespace qxrender {

LayerPlacement placeLayer(double sourceWidth, double sourceHeight, int outputWidth,
                          int outputHeight, LayerFit fit) {
    LayerPlacement p{outputWidth, outputHeight, 0, 0};
    if (fit == LayerFit::Stretch || sourceWidth <= 0 || sourceHeight <= 0) return p;
    const double sx = outputWidth / sourceWidth, sy = outputHeight / sourceHeight;
    const double scale = fit == LayerFit::Fill ? std::max(sx, sy) : std::min(sx, sy);
    // The side that decides the scale is the output's exactly; the other is rounded and kept on
    // its side of the output's, so Fill never leaves a sliver of bar and Fit never crops one.
    const int w = std::max(1, static_cast<int>(std::lround(sourceWidth * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(sourceHeight * scale)));
    p.width = fit == LayerFit::Fill ? std::max(w, outputWidth) : std::min(w, outputWidth);
    p.height = fit == LayerFit::Fill ? std::max(h, outputHeight) : std::min(h, outputHeight);
    p.x = (outputWidth - p.width) / 2;
    p.y = (outputHeight - p.height) / 2;
    return p;
}

std::string describePlacement(int sourceWidth, int sourceHeight, const LayerPlacement& placement,
                              int outputWidth, int outputHeight) {
    const bool scaled = placement.width != sourceWidth || placement.height != sourceHeight;
    const bool cropped = placement.x < 0 || placement.y < 0;
    const bool bars = placement.x > 0 || placement.y > 0;
    std::string text = scaled ? "scaled to " + sizeText(placement.width, placement.height) : "";
    if (cropped) {
        text += (text.empty() ? "" : " and ") + std::string("cropped to ") +
                sizeText(outputWidth, outputHeight);
    } else if (bars) {
        text += (text.empty() ? "placed" : "") + std::string(" between bars, in ") +
                sizeText(outputWidth, outputHeight);
    }
    return text;
}

} // namespace qxrender

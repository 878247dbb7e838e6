// How an input of one shape is laid into an output of another, as a host fits a layer.
#pragma once

#include <string>

namespace qxrender {

enum class LayerFit {
    Fill,    // scaled to cover the output, the overflow cropped evenly: no bars
    Fit,     // scaled to lie whole inside the output, bars filling the rest
    Stretch, // scaled to the output's size, whatever its shape
};

// The scaled picture and where its top-left corner lies in the output, in output pixels from
// the output's top-left: negative where Fill crops, positive where Fit leaves bars.
struct LayerPlacement {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};

// Places a picture shown at sourceWidth × sourceHeight (square pixels, upright) into an output
// of outputWidth × outputHeight. Sides are rounded to whole pixels and never below 1; the
// picture is centred, any odd pixel going to the right or bottom.
LayerPlacement placeLayer(double sourceWidth, double sourceHeight, int outputWidth,
                          int outputHeight, LayerFit fit);

// For notes: "scaled to 854x480 and cropped to 640x480", "scaled to 480x360 between bars", or
// empty when the picture is laid in as it is.
std::string describePlacement(int sourceWidth, int sourceHeight, const LayerPlacement& placement,
                              int outputWidth, int outputHeight);

} // namespace qxrender

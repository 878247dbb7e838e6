// Fitting a layer of one shape into an output of another.
#include "inputs/layer_fit.h"

#include <gtest/gtest.h>

namespace {

using qxrender::LayerFit;

TEST(RenderLayerFit, PlacementsKeepTheShapeAndCentre) {
    struct Case {
        double w, h;
        int outW, outH;
        LayerFit fit;
        int width, height, x, y;
    };
    const Case cases[] = {
        // 4:3 into 16:9: Fill crops top and bottom, Fit leaves bars at the sides.
        {640, 480, 1280, 720, LayerFit::Fill, 1280, 960, 0, -120},
        {640, 480, 1280, 720, LayerFit::Fit, 960, 720, 160, 0},
        {640, 480, 1280, 720, LayerFit::Stretch, 1280, 720, 0, 0},
        // 16:9 into 4:3.
        {1280, 720, 640, 480, LayerFit::Fill, 853, 480, -106, 0},
        {1280, 720, 640, 480, LayerFit::Fit, 640, 360, 0, 60},
        // The same shape: laid in as it is, whatever the fit.
        {320, 180, 640, 360, LayerFit::Fill, 640, 360, 0, 0},
        {320, 180, 640, 360, LayerFit::Fit, 640, 360, 0, 0},
        // Shapes a pixel apart: rounding never leaves a bar in Fill nor crops in Fit.
        {641, 360, 640, 360, LayerFit::Fill, 641, 360, 0, 0},
        {641, 360, 640, 360, LayerFit::Fit, 640, 359, 0, 0},
        // A sliver stays at least a pixel.
        {10000, 1, 100, 100, LayerFit::Fit, 100, 1, 0, 49},
    };
    for (const Case& c : cases) {
        const qxrender::LayerPlacement p = qxrender::placeLayer(c.w, c.h, c.outW, c.outH, c.fit);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " into " +
                     std::to_string(c.outW) + "x" + std::to_string(c.outH) + " fit " +
                     std::to_string(static_cast<int>(c.fit)));
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(RenderLayerFit, DescriptionsNameWhatIsDone) {
    using qxrender::describePlacement;
    EXPECT_EQ(describePlacement(640, 480, {1280, 960, 0, -120}, 1280, 720),
              "scaled to 1280x960 and cropped to 1280x720");
    EXPECT_EQ(describePlacement(640, 480, {960, 720, 160, 0}, 1280, 720),
              "scaled to 960x720 between bars, in 1280x720");
    EXPECT_EQ(describePlacement(640, 480, {640, 480, 320, 120}, 1280, 720),
              "placed between bars, in 1280x720");
    EXPECT_EQ(describePlacement(640, 480, {640, 480, 0, 0}, 640, 480), "");
}

} // namespace

// Alpha conventions of the render tool's pictures.
#include "picture.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderPicture, PremultiplyRoundsAndUnpremultiplyInvertsWhereExact) {
    struct Case {
        uint8_t straight[4];
        uint8_t premultiplied[4];
    };
    const Case cases[] = {
        {{255, 128, 0, 255}, {255, 128, 0, 255}}, // opaque: unchanged
        {{255, 128, 1, 0}, {0, 0, 0, 0}},         // clear: no colour
        {{255, 128, 1, 128}, {128, 64, 1, 128}},  // 128·128/255 = 64.25, 1·128/255 = 0.50
        {{200, 100, 50, 51}, {40, 20, 10, 51}},
    };
    for (const Case& c : cases) {
        uint8_t p[4] = {c.straight[0], c.straight[1], c.straight[2], c.straight[3]};
        qxrender::premultiply(p, 1);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(p[k], c.premultiplied[k])
                << "channel " << k << " of alpha " << int(c.straight[3]);
    }
    // Back to straight: exact for colours that premultiplication keeps apart.
    uint8_t p[4] = {40, 20, 10, 51};
    qxrender::unpremultiply(p, 1);
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 50);
    // A premultiplied colour above its alpha (invalid) is limited, not wrapped.
    uint8_t bad[4] = {200, 0, 0, 100};
    qxrender::unpremultiply(bad, 1);
    EXPECT_EQ(bad[0], 255);
}

TEST(RenderPicture, EveryAlphaRoundTripsWithinHalfAStep) {
    for (int a = 1; a < 256; ++a) {
        for (int c = 0; c < 256; c += 5) {
            uint8_t p[4] = {uint8_t(c), 0, 0, uint8_t(a)};
            qxrender::premultiply(p, 1);
            ASSERT_EQ(p[0], (c * a + 127) / 255) << c << " at alpha " << a;
            qxrender::unpremultiply(p, 1);
            // Premultiplying loses precision below alpha 255: one premultiplied step is 255/a.
            EXPECT_LE(std::abs(p[0] - c), 255.0 / a / 2 + 1) << c << " at alpha " << a;
        }
    }
}

} // namespace

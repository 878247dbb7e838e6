// Shared pieces of the effect's GL tests: the fixture, RGBA pictures built from functions, and the
// test video whose colour tells where in the video a pixel was sampled.
#pragma once

#include "module_gl_test.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace panefill::test {

using EffectGlTest = testsupport::ModuleGlTest;

using Rgba8 = std::array<uint8_t, 4>;

// w × h RGBA bytes, the bottom row first (GL order); colour(x, y) with y counted upwards.
inline std::vector<uint8_t> picture(int w, int h,
                                    const std::function<Rgba8(int x, int y)>& colour) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba8 c = colour(x, y);
            std::copy(c.begin(), c.end(), p.begin() + (size_t(y) * w + x) * 4);
        }
    }
    return p;
}

// The test video: 256 × 256, red = column, green = row, blue = 128, opaque. Sampled with linear
// filtering at (u, v) it gives red = clamp(256u - 0.5, 0, 255) / 255, so a pixel that shows the
// video names the video coordinate it came from.
constexpr int kVideoSize = 256;
inline std::vector<uint8_t> videoPicture() {
    return picture(kVideoSize, kVideoSize, [](int x, int y) {
        return Rgba8{uint8_t(x), uint8_t(y), 128, 255};
    });
}
inline float videoCoordinate(float channel) {
    return (channel * 255.0f + 0.5f) / kVideoSize;
}

// A pixel shows the video when it is opaque with the video's blue; the linear filter and the
// 8-bit steps keep blue within 1/255 of 128/255.
inline bool showsVideo(const float* px) {
    return std::abs(px[2] - 128.0f / 255.0f) < 1.5f / 255.0f && std::abs(px[3] - 1.0f) < 1e-3f;
}

} // namespace panefill::test

/*
 * Works out on the CPU the coverage grid the analysis program draws. measureCoverage lays 6 × 6
 * taps over each grid cell. tap reads the clip with linear filtering, through the byte path or the
 * float path depending on which pixel pointer is set. TapWeight turns each filtered premultiplied
 * colour into a 0..1 window share with a smoothstep Band built from the rule's key and threshold.
 * The mean of the 36 shares is rounded to a byte; nothing is kept between calls.
 */
#include "clip_coverage.h"

#include "option_codes.h"

#include <algorithm>
#include <cmath>

namespace panefill {
namespace {

struct Rgba {
    float r, g, b, a;
};

int clampedIndex(const ClipPixels& clip, int x, int y) {
    // Out-of-range x or y repeats the border texel; the result is the offset of the texel's first
    // of four channels. Width and height must be at least 1.
    return (std::clamp(y, 0, clip.height - 1) * clip.width + std::clamp(x, 0, clip.width - 1)) * 4;
}

// Eight-bit pictures are filtered as GPUs filter them: the position in 1/256 of a texel and each
// of the three lerps rounded to a byte.
int byteLerp(int a, int b, int weight) {
    // Adding 128 before the shift rounds to nearest: a = 0, b = 255, weight = 128 gives (32640 +
    // 128) >> 8 = 128.
    return a + (((b - a) * weight + 128) >> 8);
}

Rgba tapBytes(const ClipPixels& clip, float x, float y) {
    // Fixed-point position in 1/256 of a texel, moved back half a texel so that texel centres fall
    // on whole numbers: x = 1.5 gives 384 - 128 = 256, which reads texel 1 alone.
    const int fx = int(std::lrint(x * 256.0f)) - 128;
    const int fy = int(std::lrint(y * 256.0f)) - 128;
    // The shift and mask floor even for negative positions: fx = -64 gives ix = -1 and wx = 192,
    // and clampedIndex folds column -1 onto column 0.
    const int ix = fx >> 8, iy = fy >> 8, wx = fx & 255, wy = fy & 255;
    const uint8_t* p00 = clip.rgba8 + clampedIndex(clip, ix, iy);
    const uint8_t* p10 = clip.rgba8 + clampedIndex(clip, ix + 1, iy);
    const uint8_t* p01 = clip.rgba8 + clampedIndex(clip, ix, iy + 1);
    const uint8_t* p11 = clip.rgba8 + clampedIndex(clip, ix + 1, iy + 1);
    float c[4];
    for (int k = 0; k < 4; ++k) {
        const int bottom = byteLerp(p00[k], p10[k], wx);
        const int top = byteLerp(p01[k], p11[k], wx);
        c[k] = byteLerp(bottom, top, wy) / 255.0f;
    }
    return {c[0], c[1], c[2], c[3]};
}

// Sixteen-bit pictures are filtered in floating point.
Rgba tapWords(const ClipPixels& clip, float x, float y) {
    // Moves texel centres onto whole numbers, so floor gives the lower-left texel and the
    // fractions give the weights.
    x -= 0.5f;
    y -= 0.5f;
    const float x0 = std::floor(x), y0 = std::floor(y);
    const float wx = x - x0, wy = y - y0;
    const int ix = int(x0), iy = int(y0);
    const auto texel = [&](int tx, int ty) {
        const uint16_t* p = clip.rgba16 + clampedIndex(clip, tx, ty);
        return Rgba{p[0] / 65535.0f, p[1] / 65535.0f, p[2] / 65535.0f, p[3] / 65535.0f};
    };
    const auto lerp = [](const Rgba& a, const Rgba& b, float w) {
        return Rgba{a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w,
                    a.a + (b.a - a.a) * w};
    };
    return lerp(lerp(texel(ix, iy), texel(ix + 1, iy), wx),
                lerp(texel(ix, iy + 1), texel(ix + 1, iy + 1), wx), wy);
}

// A linear-filtered read at (u, v), coordinates clamped to 0..1 as the program's taps are.
Rgba tap(const ClipPixels& clip, float u, float v) {
    // u = 1 maps to x = width, past the last centre; the clamped index then reads the last texel
    // only.
    const float x = std::clamp(u, 0.0f, 1.0f) * clip.width;
    const float y = std::clamp(v, 0.0f, 1.0f) * clip.height;
    return clip.rgba16 ? tapWords(clip, x, y) : tapBytes(clip, x, y);
}

// smoothstep from e0 over a band of 1 / scale, defined where edges meet or cross.
struct Band {
    float e0;
    float scale;

    // The max keeps a zero or reversed band from dividing by zero; it becomes a step at e0.
    // Band(0.46, 0.54) has scale 12.5.
    Band(float from, float to) : e0(from), scale(1.0f / std::max(to - from, 1e-30f)) {}

    float operator()(float x) const {
        const float t = std::clamp((x - e0) * scale, 0.0f, 1.0f);
        return t * t * (3.0f - 2.0f * t);
    }
};

float luma(float r, float g, float b) {
    return r * 0.2126f + g * 0.7152f + b * 0.0722f;
}

// One tap's share of window under the rule.
class TapWeight {
public:
    // flip_ is 1 only for the black key, which inverts the luma band so that dark reads as window.
    explicit TapWeight(const CoverageRule& rule)
        : mode_(rule.windowFrom), band_(bandFor(rule)),
          flip_(rule.windowFrom == kWindowFromBlack ? 1.0f : 0.0f) {}

    float operator()(const Rgba& c) const {
        // Low alpha is window: with threshold 0.5 the band is 0.46..0.54, so alpha 0.5 gives 0.5
        // and alpha 0.3 gives 1.
        if (mode_ == kWindowFromAlpha) return 1.0f - band_(c.a);
        // Written with ! so a NaN alpha also gives 0; taps below 0.02 alpha are never window,
        // which also avoids dividing by a tiny alpha.
        if (!(c.a >= 0.02f)) return 0.0f;
        const float r = c.r / c.a, g = c.g / c.a, b = c.b / c.a;
        // Window where green exceeds the larger of red and blue by the band.
        if (mode_ == kWindowFromGreen) return band_(g - std::max(r, b));
        // With flip_ 0 this is just the band; for black it is 1 - band.
        return std::abs(flip_ - band_(luma(r, g, b)));
    }

private:
    // For threshold 0.5: black 0.25..0.35, white 0.65..0.75, any other code 0.2..0.3.
    static Band bandFor(const CoverageRule& rule) {
        const float th = rule.threshold;
        switch (rule.windowFrom) {
        case kWindowFromAlpha:
            return Band(th - 0.04f, th + 0.04f);
        case kWindowFromBlack:
            return Band(0.5f * th, 0.7f * th);
        case kWindowFromWhite:
            return Band(1.0f - 0.7f * th, 1.0f - 0.5f * th);
        default:
            return Band(0.4f * th, 0.6f * th);
        }
    }

    int mode_;
    Band band_;
    float flip_;
};

} // namespace

CoverageGrid measureCoverage(const ClipPixels& clip, const CoverageRule& rule, int gridW,
                             int gridH) {
    CoverageGrid grid;
    grid.width = gridW;
    grid.height = gridH;
    grid.bytes.resize(size_t(gridW) * gridH);
    const TapWeight weight(rule);
    // A sixth of a cell, so that taps starting 2.5 steps before the centre sit at the centres of
    // six equal sub-cells: gridW = 4 puts the first at 0.125 - 2.5/24 = 1/48.
    const float stepU = (1.0f / gridW) * (1.0f / 6.0f);
    const float stepV = (1.0f / gridH) * (1.0f / 6.0f);
    for (int row = 0; row < gridH; ++row) {
        const float firstV = (row + 0.5f) / gridH - 2.5f * stepV;
        for (int col = 0; col < gridW; ++col) {
            const float firstU = (col + 0.5f) / gridW - 2.5f * stepU;
            float sum = 0;
            for (int j = 0; j < 6; ++j) {
                for (int i = 0; i < 6; ++i)
                    sum += weight(tap(clip, firstU + i * stepU, firstV + j * stepV));
            }
            // A NaN in a float clip fails every comparison: such a cell is no window.
            const float cover = sum / 36.0f;
            grid.bytes[size_t(row) * gridW + col] =
                std::isnan(cover) ? 0 : uint8_t(std::lrint(std::clamp(cover, 0.0f, 1.0f) * 255));
        }
    }
    return grid;
}

} // namespace panefill

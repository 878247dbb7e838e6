// One fragment per analysis cell: the share of the cell that lies inside a see-through window
// of the frame clip.

// A program specialised on the window mode defines PF_MODE, so that the other modes' loops are
// compiled away; without it the mode comes from uDet. PF_GATHER (alpha mode only) lets a cell
// whose taps can only read texels of one alpha skip the taps: for an 8-bit picture that no
// mipmap serves, each tap then returns that alpha. PF_GATHER_COLS × PF_GATHER_ROWS gathers of
// 2 × 2 texels cover what a cell's taps can read, as the caller works them out for the cell's size.
#ifdef PF_MODE
#define MODE PF_MODE
#else
#define MODE int(uDet.x + 0.5)
#endif

in vec2 vUV;
out vec4 fragColor;

uniform sampler2D uSrc;
uniform vec2 uSrcUV;
uniform vec4 uDet; // mode, threshold, cell width, cell height (0..1 coordinates)

// smoothstep(e0, e1, x) with 1 / (e1 - e0) worked out once per cell, defined also where
// smoothstep is not: for edges that meet (a threshold of 0, or one so large that the band
// vanishes in float precision) or cross, the width's lower bound turns the band into a plain
// step. The compositing stage computes the same weights.
float bandScale(float e0, float e1) {
    return 1.0 / max(e1 - e0, 1e-30);
}

// A NaN is passed on, for the cell to count as no window: clamp may turn it into either bound.
float band(float e0, float scale, float x) {
    float t = clamp((x - e0) * scale, 0.0, 1.0);
    return isnan(x) ? x : t * t * (3.0 - 2.0 * t);
}

vec4 tap(vec2 t) {
    return texture(uSrc, clamp(t, 0.0, 1.0) * uSrcUV);
}

#ifdef PF_GATHER
// Whether every texel that the cell's taps, from picture coordinates lo up, can read has the same
// alpha, and that alpha. A filtered tap reads the 2 × 2 texels from floor(c · size - 0.5); the
// range starts 1/64 of a texel lower, far beyond the sampler's sub-texel rounding, and is
// gathered 2 × 2 texels at a time, with the picture's own wrap modes, as the taps read them. The
// number of gathers is fixed, so that the loops unroll: llvmpipe pays dearly for a loop whose
// length each pixel decides. Texels beyond the taps' reach only send more cells to the taps.
bool sameAlpha(vec2 lo, out float alpha) {
    vec2 size = vec2(textureSize(uSrc, 0));
    vec2 a = floor(lo * size - 0.5 - 1.0 / 64.0);
    alpha = textureGather(uSrc, (a + 1.0) / size, 3).x;
    bool same = true;
    for (int y = 0; y < PF_GATHER_ROWS; ++y) {
        for (int x = 0; x < PF_GATHER_COLS; ++x) {
            vec4 texels = textureGather(uSrc, (a + vec2(2 * x, 2 * y) + 1.0) / size, 3);
            same = same && all(equal(texels, vec4(alpha)));
        }
    }
    return same;
}
#endif

void main() {
    // 6 × 6 taps at 1/12, 3/12, ..., 11/12 of the cell in each direction; the mode is chosen
    // once per cell rather than per tap.
    int m = MODE;
    float th = uDet.y;
    vec2 step6 = uDet.zw * (1.0 / 6.0);
    vec2 first = vUV - 2.5 * step6;
    float sum = 0.0;
    if (m == kWindowFromAlpha) {
        float e0 = th - 0.04;
        float scale = bandScale(e0, th + 0.04);
#ifdef PF_GATHER
        // The taps' sum when they all return one alpha: its weight added 36 times, in the order
        // the taps add theirs. Otherwise the same taps as one loop, which a group of cells that
        // all took the shortcut leaves after a single pass.
        int taps = 36;
        float alpha;
        if (sameAlpha(clamp(first, 0.0, 1.0) * uSrcUV, alpha)) {
            float weight = 1.0 - band(e0, scale, alpha);
            for (int k = 0; k < 36; ++k) {
                sum += weight;
            }
            taps = 0;
        }
        for (int k = 0; k < taps; ++k) {
            sum += 1.0 - band(e0, scale, tap(first + vec2(k % 6, k / 6) * step6).a);
        }
#else
        for (int j = 0; j < 6; ++j) {
            for (int i = 0; i < 6; ++i) {
                sum += 1.0 - band(e0, scale, tap(first + vec2(i, j) * step6).a);
            }
        }
#endif
    } else if (m == kWindowFromBlack || m == kWindowFromWhite) {
        // Black: 1 - smoothstep(0.5 th, 0.7 th, luma);
        // white: smoothstep(1 - 0.7 th, 1 - 0.5 th, luma).
        float e0 = m == kWindowFromBlack ? 0.5 * th : 1.0 - 0.7 * th;
        float scale = bandScale(e0, m == kWindowFromBlack ? 0.7 * th : 1.0 - 0.5 * th);
        float flip = m == kWindowFromBlack ? 1.0 : 0.0;
        for (int j = 0; j < 6; ++j) {
            for (int i = 0; i < 6; ++i) {
                vec4 c = tap(first + vec2(i, j) * step6);
                if (c.a >= 0.02) sum += abs(flip - band(e0, scale, qxLuma(c.rgb / c.a)));
            }
        }
    } else {
        float e0 = 0.4 * th;
        float scale = bandScale(e0, 0.6 * th);
        for (int j = 0; j < 6; ++j) {
            for (int i = 0; i < 6; ++i) {
                vec4 c = tap(first + vec2(i, j) * step6);
                if (c.a >= 0.02) {
                    vec3 rgb = c.rgb / c.a;
                    sum += band(e0, scale, rgb.g - max(rgb.r, rgb.b));
                }
            }
        }
    }
    // A float clip may hold NaN, which no comparison above catches: such a cell is no window.
    float cover = sum / 36.0;
    fragColor = vec4(isnan(cover) ? 0.0 : cover, 0.0, 0.0, 1.0);
}

// The output picture: the frame clip with the layers below fitted into every tracked window,
// optional outlines and window numbers, faded against the layers below by the opacity.
//
// Pixel positions P are output pixels from the bottom-left corner (y up).

in vec2 vUV;
out vec4 fragColor;

uniform sampler2D uDst;   // the layers below
uniform sampler2D uSrc;   // the frame clip
uniform sampler2D uLabel; // window number 1..12 per analysis cell, 0 = none
uniform vec2 uDstUV;
uniform vec2 uSrcUV;
// The windows as this frame draws them: the tracked poses with this frame's measured motion
// applied on the GPU (motion_pass.h), so they arrive in a buffer rather than from the CPU. std140
// lays out each array as twelve vec4 in a row, as SlotUniforms holds them.
layout(std140) uniform Windows {
    vec4 uC[kWindowSlots];  // centre x, y; cos, sin of the rotation
    vec4 uE[kWindowSlots];  // half width, half height; z: drawn
    vec4 uXf[kWindowSlots]; // scale, shift x, shift y, source cell
    vec4 uQ0[kWindowSlots]; // inverse homography rows; uQ0.w: perspective on
    vec4 uQ1[kWindowSlots]; // uQ1.w: face-on aspect, 0 = box aspect
    vec4 uQ2[kWindowSlots];
};
uniform vec4 uOpt;  // fit, mapping, outside, opacity
uniform vec2 uGrid; // split source columns, rows
uniform vec4 uDet;  // mode, threshold, show numbers
uniform vec4 uOut;  // output width, height; video aspect; analysis cell width in pixels

// Two kinds of definitions specialise a program; without any, it is the general program, the
// reference every other one must match byte for byte where it draws.
//
// Settings, each a constant in place of its uniform, so that the paths a setting rules out are
// compiled away: PF_MODE, PF_FIT, PF_MAPPING, PF_OUTSIDE, PF_NUMBERS and, at an opacity of 1,
// PF_FULL_OPACITY.
//
// Which pixels a program draws (PF_ONLY_*), and what the caller has shown of its inputs
// (PF_GIVEN_*); each leaves out work that cannot change those pixels:
//
// | switch                 | pixels it draws                           | shown by            |
// |------------------------|-------------------------------------------|---------------------|
// | PF_ONLY_UNCLAIMED      | no window's box, margin or soft edge holds | window_areas.cpp    |
// | PF_ONLY_ONE_WINDOW     | only uClaimed's claim and marks reach      | window_areas.cpp    |
// | PF_ONLY_CLAIMED        | the labels give uClaimed                   | claimed_interior.cpp |
// | PF_ONLY_LISTED_MARKS   | only uNumberSlot's marks reach             | mark_reach.cpp      |
// | PF_GIVEN_FLAT          | with PF_ONLY_CLAIMED: uClaimed is flat     | compositing_pass.cpp |
// | PF_GIVEN_CENTRE_TEXELS | both pictures 8-bit at the output's size   | texture_reads.cpp   |
#ifdef PF_MODE
#define MODE PF_MODE
#else
#define MODE int(uDet.x + 0.5)
#endif
#ifdef PF_FIT
#define FIT PF_FIT
#else
#define FIT int(uOpt.x + 0.5)
#endif
#ifdef PF_MAPPING
#define MAPPING PF_MAPPING
#else
#define MAPPING int(uOpt.y + 0.5)
#endif
#ifdef PF_OUTSIDE
#define OUTSIDE PF_OUTSIDE
#else
#define OUTSIDE int(uOpt.z + 0.5)
#endif
#ifdef PF_NUMBERS
#define SHOW_NUMBERS (PF_NUMBERS != 0)
#else
#define SHOW_NUMBERS (uDet.z > 0.5)
#endif
// Soft edges beyond a box are claimed where the window's picture reaches beyond its box: not
// with "Contain", whose picture ends at the box, unless it lies across the frame.
#define CLAIMS_SOFT_EDGES (FIT != kFitContain || MAPPING == kMappingAcrossFrame)
#ifdef PF_FULL_OPACITY
#define OPACITY 1.0
#else
#define OPACITY clamp(uOpt.w, 0.0, 1.0)
#endif
// One window's uniforms.
struct Slot {
    vec4 c, e, xf, q0, q1, q2;
};

Slot slotAt(int s) {
    return Slot(uC[s], uE[s], uXf[s], uQ0[s], uQ1[s], uQ2[s]);
}

#if defined(PF_ONLY_CLAIMED) || defined(PF_ONLY_ONE_WINDOW)
uniform int uClaimedSlot;
#define uClaimedNumber (uClaimedSlot + 1)
Slot uClaimed; // slotAt(uClaimedSlot), read once in main
#endif
#ifdef PF_ONLY_LISTED_MARKS
uniform int uNumberSlot[kWindowSlots];
uniform int uNumberSlots;
#endif

const vec4 kOutline = vec4(1.0, 0.82, 0.0, 1.0);

// 3 × 5 pixel font; bit 14 is the top-left pixel, rows run top to bottom.
const int kDigits[10] =
    int[10](31599, 11415, 29671, 29647, 23497, 31183, 31215, 29257, 31727, 31695);

// smoothstep(e0, e1, x), defined also where smoothstep is not: for edges that meet (a threshold
// of 0, or one so large that the band vanishes in float precision) or cross, the width's lower
// bound turns the band into a plain step. The analysis stage computes the same weights.
float band(float e0, float e1, float x) {
    float t = clamp((x - e0) / max(e1 - e0, 1e-30), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// A frame clip as the rules below take it: premultiplied, alpha in 0..1 and colour in 0..alpha.
// A float clip from a host may hold anything; NaN, which every comparison fails, counts as 0.
vec4 validClip(vec4 c) {
    c = mix(c, vec4(0.0), isnan(c));
    float a = clamp(c.a, 0.0, 1.0);
    return vec4(clamp(c.rgb, vec3(0.0), vec3(a)), a);
}

float isWindow(vec4 c) {
    int m = MODE;
    float th = uDet.y;
    if (m == kWindowFromAlpha) return 1.0 - c.a;
    if (c.a < 0.02) return 0.0;
    vec3 rgb = c.rgb / c.a;
    if (m == kWindowFromBlack) return 1.0 - band(0.5 * th, 0.7 * th, qxLuma(rgb));
    if (m == kWindowFromWhite) return band(1.0 - 0.7 * th, 1.0 - 0.5 * th, qxLuma(rgb));
    return band(0.4 * th, 0.6 * th, rgb.g - max(rgb.r, rgb.b));
}

vec2 toLocal(Slot slot, vec2 p) {
    vec2 d = p - slot.c.xy;
    float c = slot.c.z;
    float sn = slot.c.w;
    return vec2(c * d.x + sn * d.y, -sn * d.x + c * d.y) / max(slot.e.xy, vec2(1.0));
}

bool inGrownBox(Slot slot, vec2 p, float grow) {
    if (slot.e.z < 0.5) return false;
    vec2 l = abs(toLocal(slot, p));
    vec2 m = 1.0 + grow / max(slot.e.xy, vec2(1.0));
    return l.x < m.x && l.y < m.y;
}

// The box grown by the claim's margin.
bool inBox(Slot slot, vec2 p) {
    return inGrownBox(slot, p, kClaimMarginCells * uOut.w + kClaimMarginPixels);
}

bool inSoftEdgeReach(Slot slot, vec2 p) {
    return inGrownBox(slot, p, kClaimMarginCells * uOut.w + kClaimMarginPixels + kSoftEdgeReach);
}

// Partly see-through: where a soft edge or a glow lets the layer show through its colour.
bool isSoftEdge(float win) {
    return win < 0.998;
}

// (u, v) across a perspective window and the homogeneous depth; (-9, -9, 0) beyond the horizon.
vec3 quadUV(Slot slot, vec2 p) {
    vec3 d = vec3(p - slot.c.xy, 1.0);
    vec3 h = vec3(dot(slot.q0.xyz, d), dot(slot.q1.xyz, d), dot(slot.q2.xyz, d));
    return h.z > 1e-7 ? vec3(h.xy / h.z, h.z) : vec3(-9.0, -9.0, 0.0);
}

// The label texture is sampled as nearest with clamp to edge; texelFetch gives the same texel
// without the filtering work.
int labelAt(vec2 t) {
    ivec2 size = textureSize(uLabel, 0);
    ivec2 texel = clamp(ivec2(floor(t * vec2(size))), ivec2(0), size - 1);
    return int(texelFetch(uLabel, texel, 0).r * 255.0 + 0.5);
}

float digitAt(int d, vec2 q) {
    if (q.x < 0.0 || q.x >= 3.0 || q.y < 0.0 || q.y >= 5.0) return 0.0;
    ivec2 px = ivec2(floor(q));
    int bit = (4 - px.y) * 3 + (2 - px.x);
    return float((kDigits[d] >> bit) & 1);
}

// The slot whose window holds P by the labels: the own cell's label, else the smallest box among
// the labels of the eight neighbouring cells that holds P (the first visited on equal areas). 0
// for none.
int labelledWindow(vec2 P) {
    int lab = labelAt(vUV);
    // The nine cells, rows from the bottom and each row from the left, as one loop whose length
    // the pixel decides, so that a group of pixels that all keep their own cell's window skips
    // it. The own cell is among the nine, and never taken there.
    bool kept = lab >= 1 && lab <= kWindowSlots && inBox(slotAt(lab - 1), P);
    int own = lab;
    lab = kept ? own : 0;
    float best = 1e30;
    vec2 cell = uOut.w / uOut.xy;
    for (int k = kept ? 9 : 0; k < 9; ++k) {
        int i = k % 3 - 1;
        int j = k / 3 - 1;
        int l = labelAt(vUV + vec2(i, j) * cell);
        if (l < 1 || l > kWindowSlots || l == own) continue;
        float area = uE[l - 1].x * uE[l - 1].y;
        if (area < best && inBox(slotAt(l - 1), P)) {
            lab = l;
            best = area;
        }
    }
    return lab;
}

// A window pixel that no label claims goes to the smallest box, grown by the claim's margin, that
// holds it: the labels come from an analysis a frame or two old, and a moving window's leading
// edge lies on cells they do not name. A soft-edge pixel that no box holds goes to the smallest
// box whose soft-edge reach holds it, so that an anti-aliased edge or a glow around a window
// shows that window's picture across its whole width. The first on equal areas; 0 for none.
int boxedWindow(vec2 P, bool soft) {
    int lab = 0;
    int reached = 0;
    float best = 1e30;
    float bestReached = 1e30;
    for (int s = 0; s < kWindowSlots; ++s) {
        float area = uE[s].x * uE[s].y;
        Slot slot = slotAt(s);
        if (area < best && inBox(slot, P)) {
            lab = s + 1;
            best = area;
        }
        if (soft && area < bestReached && inSoftEdgeReach(slot, P)) {
            reached = s + 1;
            bestReached = area;
        }
    }
    return lab > 0 ? lab : reached;
}

#ifdef PF_ONLY_ONE_WINDOW
// The claim where the caller has shown that no other window's box reaches: uClaimed whenever its
// box holds P, by a label or by the box alone; only an area beyond the searches' first bound needs
// its number on P's own cell.
bool claimsOneWindow(vec2 P) {
    return inBox(uClaimed, P) &&
           (uClaimed.e.x * uClaimed.e.y < 1e30 || labelAt(vUV) == uClaimedNumber);
}

// boxedWindow's soft-edge reach where no other window's reach holds P.
bool softEdgeOneWindow(vec2 P) {
    return uClaimed.e.x * uClaimed.e.y < 1e30 && inSoftEdgeReach(uClaimed, P);
}
#endif

// The window's picture at P: the layers below fitted into it; nothing beyond the fit's margin.
vec4 windowFill(Slot slot, vec2 P) {
    int map = MAPPING;
    int fit = FIT;
    vec2 vuv;
    if (map == kMappingAcrossFrame) {
        vuv = vUV;
    } else {
#ifdef PF_GIVEN_FLAT
        vec2 l = toLocal(slot, P) * 0.5;
#else
        vec2 l = slot.q0.w > 0.5 ? quadUV(slot, P).xy - 0.5 : toLocal(slot, P) * 0.5;
#endif
        float wa = slot.q1.w > 0.0 ? slot.q1.w : slot.e.x / max(slot.e.y, 1.0);
        float va = map == kMappingSplitSource ? uOut.z * max(uGrid.y, 1.0) / max(uGrid.x, 1.0) : uOut.z;
        vec2 k = vec2(1.0);
        if (fit == kFitCover) {
            k = wa > va ? vec2(1.0, va / wa) : vec2(wa / va, 1.0);
        } else if (fit == kFitContain) {
            k = wa > va ? vec2(wa / va, 1.0) : vec2(1.0, va / wa);
        }
        vuv = l * k / max(slot.xf.x, 0.001) + 0.5 - slot.xf.yz;
    }
    vec2 cuv = clamp(vuv, 0.0, 1.0);
    vec2 over = abs(vuv - cuv);
    float limit = fit == kFitContain ? 0.004 : 0.12;
    if (!(max(over.x, over.y) < limit)) return vec4(0.0);

    vec2 at = cuv;
    if (map == kMappingSplitSource) {
        float cols = max(uGrid.x, 1.0);
        float rows = max(uGrid.y, 1.0);
        float idx = mod(floor(slot.xf.w + 0.5), cols * rows);
        float col = mod(idx, cols);
        float row = floor(idx / cols);
        vec2 size = vec2(1.0 / cols, 1.0 / rows);
        vec2 lo = vec2(col, rows - 1.0 - row) * size;
        vec2 halfTexel = 0.5 / max(uOut.xy, vec2(1.0));
        at = clamp(lo + cuv * size, lo + halfTexel, lo + size - halfTexel);
    }
    return texture(uDst, at * uDstUV);
}

// Distance of P beyond the window edge in pixels (negative inside).
float edgeDistance(Slot slot, vec2 P) {
    vec2 l = toLocal(slot, P);
    vec2 e = slot.e.xy;
    if (slot.q0.w > 0.5) {
        // The box enlarged by a few pixels keeps the edges' extensions and the horizon from
        // showing.
        bool near = abs(l.x) < 1.0 + kPerspectivePad / max(e.x, 1.0) &&
                    abs(l.y) < 1.0 + kPerspectivePad / max(e.y, 1.0);
        vec3 q = near ? quadUV(slot, P) : vec3(-9.0, -9.0, 0.0);
        if (!(q.z > 0.0)) return 1e9;
        vec2 du = (slot.q0.xy - q.x * slot.q2.xy) / max(q.z, 1e-7);
        vec2 dv = (slot.q1.xy - q.y * slot.q2.xy) / max(q.z, 1e-7);
        return max(max(-q.x, q.x - 1.0) / max(length(du), 1e-7),
                   max(-q.y, q.y - 1.0) / max(length(dv), 1e-7));
    }
    vec2 d = (abs(l) - 1.0) * e;
    return max(d.x, d.y);
}

// The outline of window w and its number n.
vec4 drawOutlineAndNumber(Slot slot, int n, vec2 P, vec4 res) {
    float edge = edgeDistance(slot, P);
    if (edge > -kOutlineInside && edge < kOutlineOutside) res = kOutline;

    vec2 e = slot.e.xy;
    float sz = clamp(kNumberScale * min(e.x, e.y), kNumberMinSize, kNumberMaxSize);
    vec2 d = P - slot.c.xy;
    float width = n >= 10 ? kTwoDigitWidth : 3.0;
    vec2 q = vec2(d.x / sz + width / 2.0, -d.y / sz + 2.5);
    float glyph = n >= 10 ? max(digitAt(n / 10, q), digitAt(n % 10, q - vec2(4.0, 0.0)))
                          : digitAt(n, q);
    vec2 back = abs(d / sz);
    if (back.x < width / 2.0 + kNumberBackPad && back.y < kNumberBackHalfHeight) {
        res = mix(res, vec4(0.0, 0.0, 0.0, 1.0), 0.75);
    }
    if (glyph > 0.5) res = kOutline;
    return res;
}

// The window that claims window pixel P, 0 for none: by the labels and, for a soft-edge pixel,
// by the soft edge's reach.
int claimAt(vec2 P, float win) {
#if defined(PF_ONLY_UNCLAIMED)
    return 0;
#elif defined(PF_ONLY_ONE_WINDOW)
    bool soft = CLAIMS_SOFT_EDGES && isSoftEdge(win);
    bool claimed = claimsOneWindow(P) || (soft && softEdgeOneWindow(P));
    return claimed ? uClaimedNumber : 0;
#else
    int lab = labelledWindow(P);
    if (lab == 0) lab = boxedWindow(P, CLAIMS_SOFT_EDGES && isSoftEdge(win));
    return lab;
#endif
}

// What shows under the frame clip at window pixel P: the claiming window's picture, or what
// "Outside" gives where no window claims it.
vec4 fillAt(vec2 P, float win, vec4 below, int outside) {
#if defined(PF_ONLY_CLAIMED)
    return windowFill(uClaimed, P);
#else
    int lab = claimAt(P, win);
    if (lab > 0) {
#ifdef PF_ONLY_ONE_WINDOW
        return windowFill(uClaimed, P);
#else
        return windowFill(slotAt(lab - 1), P);
#endif
    }
    if (outside == kOutsideVideoBelow) return below;
    if (outside == kOutsideBlack) return vec4(0.0, 0.0, 0.0, 1.0);
    return vec4(0.0);
#endif
}

// The outlines and numbers over res, a later slot's over an earlier one's.
vec4 drawMarks(vec2 P, vec4 res) {
    if (!SHOW_NUMBERS) return res;
#if defined(PF_ONLY_ONE_WINDOW)
    res = drawOutlineAndNumber(uClaimed, uClaimedNumber, P, res);
#elif defined(PF_ONLY_LISTED_MARKS)
    for (int k = 0; k < uNumberSlots; ++k) {
        res = drawOutlineAndNumber(slotAt(uNumberSlot[k]), uNumberSlot[k] + 1, P, res);
    }
#else
    for (int s = 0; s < kWindowSlots; ++s) {
        if (uE[s].z >= 0.5) res = drawOutlineAndNumber(slotAt(s), s + 1, P, res);
    }
#endif
    return res;
}

void main() {
#if defined(PF_ONLY_CLAIMED) || defined(PF_ONLY_ONE_WINDOW)
    uClaimed = slotAt(uClaimedSlot);
#endif
    vec2 P = vUV * uOut.xy;
#ifdef PF_GIVEN_CENTRE_TEXELS
    // Both pictures are 8-bit, not mipmapped and exactly the output's size, so the filtered
    // sample at the pixel's centre is the pixel's texel.
    vec4 below = texelFetch(uDst, ivec2(P), 0);
    vec4 clip = validClip(texelFetch(uSrc, ivec2(P), 0));
#else
    vec4 below = texture(uDst, vUV * uDstUV);
    vec4 clip = validClip(texture(uSrc, vUV * uSrcUV));
#endif
    float win = isWindow(clip);
    vec4 frame = MODE == kWindowFromAlpha ? clip : clip * (1.0 - win);
    int outside = OUTSIDE;

    // A window pixel shows its fill under the frame clip's colour as premultiplied "over": the
    // frame clip's own alpha (in the keyed modes what the key leaves of it) already holds the
    // edge's softness, so an opaque fill under an opaque clip stays opaque.
    vec4 res = frame;
    if (win > 0.002) {
        res = frame + fillAt(P, win, below, outside) * (1.0 - frame.a);
    } else if (outside == kOutsideVideoBelow) {
        res = frame + below * (1.0 - frame.a);
    } else if (outside == kOutsideBlack) {
        res = frame + vec4(0.0, 0.0, 0.0, 1.0) * (1.0 - frame.a);
    }
    res = drawMarks(P, res);

    // At full opacity the result is res itself, not a mix that may round it, so that a program
    // specialised on it, which never reads the layers below where no fill needs them, draws the
    // same bytes.
    float opacity = OPACITY;
    fragColor = opacity >= 1.0 ? res : mix(below, res, opacity);
}

// The windows as the frame being drawn shows them, one texel per slot and per row of the
// compositing program's block of windows (c, e, xf, q0, q1, q2): each window's pose as of the
// analysis its track was made from, moved, turned and scaled by how its coverage moved from that
// analysis to this frame's. A window whose motion cannot be measured keeps the extrapolated pose.
// Row 6 holds, for a window that moved beyond what the split draw was planned for, the pixels it
// can claim or mark, (x0, y0, x1, y1), which the catch-up draw then covers; zero for the others.
// Row 7 x is 1 for a window whose motion could not be measured though coverage lies about it.
//
// Poses are in the compositing program's frame: output pixels, y up; a window's own x axis runs
// along (cos, sin) = c.zw, and a turn ψ is counter-clockwise.

out vec4 fragColor;

uniform sampler2D uMoments;  // the moments pass's three outputs: row 0 the analysis the tracks
uniform sampler2D uMoments2; // were made from, row 1 this frame's
uniform sampler2D uExtent;
uniform int uParts;
uniform vec2 uCell;
uniform vec4 uHalf[kWindowSlots]; // as in the moments pass: z reach, w measured
uniform float uPlanned[kWindowSlots]; // how far the split draw lets each window move
uniform vec4 uAnalysed[6 * kWindowSlots];     // the poses as of the tracks' analyses
uniform vec4 uExtrapolated[6 * kWindowSlots]; // the poses moved on by the tracks' rates
uniform bool uFollowRotation;

const float kPi = 3.14159265358979;
// Less coverage than two whole cells is too little to measure.
const float kLeastWeight = 2.0;
// The most a window may grow or shrink, or turn, between two analyses that are measured.
const float kMostScale = 1.43;
const float kMostTurn = 0.35;

struct Sums {
    vec4 m, m2, extent;
};

Sums sumsOf(int slot, int frame) {
    Sums s = Sums(vec4(0.0), vec4(0.0), vec4(-1e30, 0.0, 0.0, 0.0));
    for (int k = 0; k < uParts; ++k) {
        ivec2 at = ivec2(slot * uParts + k, frame);
        s.m += texelFetch(uMoments, at, 0);
        s.m2 += texelFetch(uMoments2, at, 0);
        vec4 e = texelFetch(uExtent, at, 0);
        s.extent = vec4(max(s.extent.x, e.x), s.extent.y + e.y, 0.0, 0.0);
    }
    return s;
}

// The covariance (xx, yy, xy) in pixels², each cell taken as a uniformly covered rectangle.
vec3 covariance(Sums s) {
    vec2 c = s.m.yz / s.m.x;
    vec3 v = vec3(s.m.w / s.m.x - c.x * c.x, s.m2.y / s.m.x - c.y * c.y, s.m2.x / s.m.x - c.x * c.y);
    return v * vec3(uCell.x * uCell.x, uCell.y * uCell.y, uCell.x * uCell.y) +
           vec3(uCell.x * uCell.x, uCell.y * uCell.y, 0.0) / 12.0;
}

float elongation(vec3 v) {
    float mid = 0.5 * (v.x + v.y);
    float r = length(vec2(0.5 * (v.x - v.y), v.z));
    return sqrt(max(mid + r, 0.0) / max(mid - r, 1e-9));
}

// Variance along the unit axis a.
float along(vec3 v, vec2 a) {
    return a.x * a.x * v.x + a.y * a.y * v.y + 2.0 * a.x * a.y * v.z;
}

vec2 turned(vec2 a, float psi) {
    float c = cos(psi);
    float s = sin(psi);
    return vec2(a.x * c - a.y * s, a.y * c + a.x * s);
}

// The turn from ref to now: by the principal axes when both are clearly elongated, else by the
// edge votes when they agree, which a square's moments cannot tell; 0 when neither can.
float turnOf(Sums ref, Sums now, vec3 vRef, vec3 vNow) {
    if (elongation(vRef) > 1.25 && elongation(vNow) > 1.25) {
        float d = 0.5 * (atan(2.0 * vNow.z, vNow.x - vNow.y) - atan(2.0 * vRef.z, vRef.x - vRef.y));
        return d - kPi * round(d / kPi);
    }
    vec2 a = ref.m2.zw;
    vec2 b = now.m2.zw;
    if (!(length(a) > 0.2 * ref.extent.y && length(b) > 0.2 * now.extent.y)) return 0.0;
    return 0.25 * atan(a.x * b.y - a.y * b.x, dot(a, b));
}

vec4 row(int r, int slot, bool analysed) {
    return analysed ? uAnalysed[r * kWindowSlots + slot] : uExtrapolated[r * kWindowSlots + slot];
}

// The pixels a window at centre c (turn c.zw) with half sizes e can claim or mark: its box grown
// by the claim's margin, the soft edge's reach and the outline's, and its number.
vec4 reachOf(vec4 c, vec2 e) {
    float grow = kClaimMarginCells * uCell.x + kClaimMarginPixels + kSoftEdgeReach +
                 max(kPerspectivePad, kOutlineOutside) + 1.0;
    vec2 h = max(e, vec2(1.0)) + grow;
    vec2 extent = vec2(abs(c.z) * h.x + abs(c.w) * h.y, abs(c.w) * h.x + abs(c.z) * h.y);
    float size = clamp(kNumberScale * min(e.x, e.y), kNumberMinSize, kNumberMaxSize);
    vec2 number = vec2(kTwoDigitWidth / 2.0 + kNumberBackPad, kNumberBackHalfHeight) * size;
    extent = max(extent, number + 1.0);
    return vec4(c.xy - extent, c.xy + extent);
}

void main() {
    int slot = int(gl_FragCoord.x);
    int r = int(gl_FragCoord.y);
    vec4 c = row(0, slot, true);
    vec4 e = row(1, slot, true);
    Sums ref = sumsOf(slot, 0);
    Sums now = sumsOf(slot, 1);

    // The same coverage under the same boxes gives the same sums, and an unchanged edge none:
    // no motion, and the pose exactly as the tracks left it.
    bool measured = uHalf[slot].w > 0.5;
    bool still = all(equal(ref.m, now.m)) && all(equal(ref.m2, now.m2)) &&
                 all(equal(ref.extent, now.extent));
    vec2 shift = vec2(0.0);
    float psi = 0.0;
    vec2 scale = vec2(1.0);
    float moved = 0.0;
    bool ok = measured && ref.m.x >= kLeastWeight && now.m.x >= kLeastWeight;
    if (ok && !still) {
        float reach = uHalf[slot].z;
        float grown = now.m.x / ref.m.x;
        // A window cell at the rim of what is searched may belong to a window that reaches
        // beyond it.
        ok = grown > 1.0 / (kMostScale * kMostScale) && grown < kMostScale * kMostScale &&
             now.extent.x < reach - 1.5 * max(uCell.x, uCell.y);
        shift = (now.m.yz / now.m.x - ref.m.yz / ref.m.x) * uCell;
        vec3 vRef = covariance(ref);
        vec3 vNow = covariance(now);
        psi = uFollowRotation ? turnOf(ref, now, vRef, vNow) : 0.0;
        vec2 axis = uFollowRotation ? c.zw / max(length(c.zw), 1e-6) : vec2(1.0, 0.0);
        vec2 across = vec2(-axis.y, axis.x);
        vec2 axisNow = turned(axis, psi);
        vec2 acrossNow = turned(across, psi);
        scale = sqrt(vec2(along(vNow, axisNow) / along(vRef, axis),
                          along(vNow, acrossNow) / along(vRef, across)));
        // How far a corner of the box can move: the drawn box must stay within the reach the
        // split draw was planned for, both ways, so that its inverse does too.
        vec2 off = max(abs(scale - 1.0), abs(1.0 / scale - 1.0));
        float radius = length(e.xy);
        moved = length(shift) + abs(psi) * radius + max(off.x, off.y) * radius;
        ok = ok && abs(psi) <= kMostTurn && all(lessThan(off, vec2(kMostScale - 1.0))) &&
             moved <= reach - 2.0 * max(uCell.x, uCell.y) && !any(isnan(vec4(shift, scale))) &&
             !isnan(psi) &&
             !any(isinf(vec4(shift, scale)));
    }
    if (measured && still) {
        fragColor = r < 6 ? row(r, slot, true) : vec4(0.0);
        return;
    }
    if (!ok) {
        // Coverage about a window that its motion does not explain: the layout may have changed.
        bool lost = measured && now.m.x >= kLeastWeight;
        fragColor = r < 6 ? row(r, slot, false) : vec4(r == 7 && lost ? 1.0 : 0.0);
        return;
    }
    vec4 drawnC = vec4(c.xy + shift, psi != 0.0 ? turned(c.zw, psi) : c.zw);
    if (r == 7) {
        fragColor = vec4(0.0);
    } else if (r == 6) {
        fragColor = moved > uPlanned[slot] ? reachOf(drawnC, e.xy * scale) : vec4(0.0);
    } else if (r == 0) {
        fragColor = drawnC;
    } else if (r == 1) {
        fragColor = vec4(e.xy * scale, e.zw);
    } else if (r == 2) {
        fragColor = row(2, slot, true);
    } else {
        // The inverse homography takes offsets from the centre; the new offsets d come from the
        // old ones by a scale along the window's axes and the turn, so the rows act on
        // (R^T S^-1 R Rot(-ψ)) d, with R the turn into the window's frame.
        vec4 q = row(r, slot, true);
        if (row(3, slot, true).w > 0.5) {
            float cs = c.z;
            float sn = c.w;
            mat2 intoWindow = mat2(cs, -sn, sn, cs); // columns: (c·x + s·y, -s·x + c·y)
            mat2 unturn = mat2(cos(psi), -sin(psi), sin(psi), cos(psi));
            mat2 back = transpose(intoWindow) * mat2(1.0 / scale.x, 0.0, 0.0, 1.0 / scale.y) *
                        intoWindow * unturn;
            q.xy = transpose(back) * q.xy;
        }
        fragColor = q;
    }
}

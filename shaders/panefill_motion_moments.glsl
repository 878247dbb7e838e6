// Per window slot, a part of the weighted moments of the coverage the window holds in one
// analysis: the fragment at column slot × uParts + part sums every uParts-th row of the slot's
// search rectangle, starting at row `part`, so that no fragment walks a whole window alone and
// each of its sums stays short (float sums lose little when each adds up few terms).
//
// A cell counts for the slot when it has any coverage, it lies within uHalf[s].z pixels of the
// slot's box, and no other slot's box lies nearer (the lower slot on equal distances), so that
// windows passing close by each other keep their own coverage. Every partly covered cell counts,
// the faintest corner too: leaving out some would shift the centroid by where the edges fall
// between cells. The same rule with the same boxes gives the same sums bit for bit, so a still
// window measures no motion at all.
//
// Positions are in cells from the centre of the search rectangle, which lies on a whole or half
// cell: exact in float, and small, so the second moments keep their precision.

layout(location = 0) out vec4 oMoments;  // Σw, Σw·x, Σw·y, Σw·x²
layout(location = 1) out vec4 oMoments2; // Σw·x·y, Σw·y², the edge votes Σ|g|·cos 4φ, Σ|g|·sin 4φ
layout(location = 2) out vec4 oExtent;   // the farthest distance beyond the box of a counted window cell, Σ|g|

uniform sampler2D uCoverage; // one analysis: coverage in red, bottom row first
uniform sampler2D uChanges;  // the change pass: red 1 where a part of a slot's edge changed
uniform int uParts;
uniform vec2 uCell;                // cell width and height in output pixels
uniform vec4 uBox[kWindowSlots];   // centre x, y (pixels, y up); cos, sin as the program turns
uniform vec4 uHalf[kWindowSlots];  // half width, half height; reach in pixels; measured (1/0)
uniform ivec4 uSearch[kWindowSlots]; // cells [x, z) × [y, w)
uniform int uNeighbours[kWindowSlots]; // bit t: slot t's search rectangle meets this one's

float coverageAt(ivec2 cell, ivec2 size) {
    return texelFetch(uCoverage, clamp(cell, ivec2(0), size - 1), 0).r;
}

// A coverage byte of 128 or more marks a window cell.
bool isWindowCell(float w) {
    return w * 255.0 >= 127.5;
}

// How far p lies beyond slot t's box, in pixels along its own axes; 0 or less inside.
float beyondBox(int t, vec2 p) {
    vec2 d = p - uBox[t].xy;
    float c = uBox[t].z;
    float s = uBox[t].w;
    vec2 l = abs(vec2(c * d.x + s * d.y, -s * d.x + c * d.y));
    vec2 over = l - uHalf[t].xy;
    return max(over.x, over.y);
}

void main() {
    int column = int(gl_FragCoord.x);
    int slot = column / uParts;
    int part = column - slot * uParts;
    vec4 m = vec4(0.0);
    vec4 m2 = vec4(0.0);
    vec4 extent = vec4(-1e30, 0.0, 0.0, 0.0);
    // A window whose edge did not change did not move: both analyses give it the same (empty)
    // sums, which the next pass reads as still.
    bool changed = false;
    for (int k = 0; k < uParts; ++k)
        changed = changed || texelFetch(uChanges, ivec2(slot * uParts + k, 0), 0).r > 0.5;
    if (uHalf[slot].w > 0.5 && changed) {
        ivec4 r = uSearch[slot];
        ivec2 size = textureSize(uCoverage, 0);
        vec2 origin = vec2(r.xy + r.zw) * 0.5;
        float reach = uHalf[slot].z;
        int neighbours = uNeighbours[slot];
        for (int row = r.y + part; row < r.w; row += uParts) {
            for (int col = r.x; col < r.z; ++col) {
                ivec2 cell = ivec2(col, row);
                float w = coverageAt(cell, size);
                if (!(w > 0.0)) continue;
                vec2 p = (vec2(cell) + 0.5) * uCell;
                float own = beyondBox(slot, p);
                if (!(own <= reach)) continue;
                bool mine = true;
                for (int t = 0; t < kWindowSlots && mine; ++t) {
                    if (((neighbours >> t) & 1) == 0) continue;
                    float other = beyondBox(t, p);
                    mine = !(other < own || (other == own && t < slot));
                }
                if (!mine) continue;
                vec2 q = vec2(cell) + 0.5 - origin;
                m += w * vec4(1.0, q.x, q.y, q.x * q.x);
                // The 3 × 3 Sobel gradient, nearly the same in every direction.
                float n[9];
                for (int k = 0; k < 9; ++k)
                    n[k] = coverageAt(cell + ivec2(k % 3 - 1, k / 3 - 1), size);
                float right = n[2] + 2.0 * n[5] + n[8], left = n[0] + 2.0 * n[3] + n[6];
                float above = n[6] + 2.0 * n[7] + n[8], below = n[0] + 2.0 * n[1] + n[2];
                // The coverage gradient per pixel; its direction times four makes the four sides
                // of a rectangle vote alike, weighted by its magnitude: |g|·e^(4iφ) = g⁴ ÷ |g|³.
                vec2 g = vec2(right - left, above - below) * 0.125 / uCell;
                float g2 = dot(g, g);
                vec2 vote = vec2(0.0);
                float magnitude = 0.0;
                if (g2 > 1e-12) {
                    vec2 sq = vec2(g.x * g.x - g.y * g.y, 2.0 * g.x * g.y);
                    magnitude = sqrt(g2);
                    vote = vec2(sq.x * sq.x - sq.y * sq.y, 2.0 * sq.x * sq.y) / (g2 * magnitude);
                }
                m2 += vec4(w * q.x * q.y, w * q.y * q.y, vote);
                extent.y += magnitude;
                if (isWindowCell(w)) extent.x = max(extent.x, own);
            }
        }
    }
    oMoments = m;
    oMoments2 = m2;
    oExtent = extent;
}

// Whether a window moved at all between two analyses: the fragment at column slot × uParts + part
// compares every uParts-th row, starting at row `part`, of the cells along the slot's box edge,
// where any move, turn or change of size shows first. A still window is thus told apart by
// reading two texels of a few cells, and the moments pass skips it.

out vec4 fragColor; // red 1 where a cell differs

uniform sampler2D uAnalysed; // the analysis the tracks were made from
uniform sampler2D uNow;      // this frame's
uniform int uParts;
uniform vec2 uCell;
uniform vec4 uBox[kWindowSlots];    // as the moments pass takes them
uniform vec4 uHalf[kWindowSlots];   // z: the band's half width about the edge; w: measured
uniform ivec4 uEdge[kWindowSlots];  // cells [x, z) × [y, w) that hold the band

void main() {
    int column = int(gl_FragCoord.x);
    int slot = column / uParts;
    int part = column - slot * uParts;
    bool changed = false;
    if (uHalf[slot].w > 0.5) {
        ivec4 r = uEdge[slot];
        float band = uHalf[slot].z;
        vec4 box = uBox[slot];
        for (int row = r.y + part; row < r.w && !changed; row += uParts) {
            for (int col = r.x; col < r.z && !changed; ++col) {
                vec2 d = (vec2(col, row) + 0.5) * uCell - box.xy;
                vec2 l = abs(vec2(box.z * d.x + box.w * d.y, -box.w * d.x + box.z * d.y));
                vec2 over = l - uHalf[slot].xy;
                if (abs(max(over.x, over.y)) > band) continue;
                ivec2 cell = ivec2(col, row);
                changed = texelFetch(uAnalysed, cell, 0).r != texelFetch(uNow, cell, 0).r;
            }
        }
    }
    fragColor = vec4(changed ? 1.0 : 0.0, 0.0, 0.0, 1.0);
}

// Whether this frame's windows may differ from the tracks' by more than their motion: the fragment
// at column `row` walks that row of the grid, one fragment a row so that the rows are counted in
// parallel, and counts
//   x: window cells that were no window cells in the analysis the tracks were made from and lie
//      beyond every drawn window's reach and beyond the boxes of the regions that analysis had
//      but no window holds (a window the tracks do not know);
//   y, z, w: the cells whose window state changed between each two consecutive analyses from the
//      tracks' analysis to this frame's, as the window finder counts them to tell a cut.

out vec4 fragColor;

uniform sampler2D uFrame0; // the tracks' analysis, when held, and the analyses after it;
uniform sampler2D uFrame1; // uFrames of them in all, the last this frame's
uniform sampler2D uFrame2;
uniform sampler2D uFrame3;
uniform int uFrames;
uniform bool uAnalysedHeld; // uFrame0 is the tracks' analysis
uniform vec2 uCell;
uniform vec4 uBox[kWindowSlots];  // the windows as analysed: centre (pixels, y up), cos, sin
uniform vec4 uReach[kWindowSlots]; // half sizes grown by the reach; z: drawn
uniform ivec4 uOther[32];          // cells [x, z] × [y, w] of the regions no window holds, grown
uniform int uOthers;               // by the reach

bool isWindowCell(sampler2D frame, ivec2 cell) {
    return texelFetch(frame, cell, 0).r * 255.0 >= 127.5;
}

bool known(ivec2 cell, vec2 p) {
    for (int k = 0; k < uOthers; ++k)
        if (all(greaterThanEqual(cell, uOther[k].xy)) && all(lessThanEqual(cell, uOther[k].zw)))
            return true;
    for (int s = 0; s < kWindowSlots; ++s) {
        if (uReach[s].z < 0.5) continue;
        vec2 d = p - uBox[s].xy;
        vec2 l = abs(vec2(uBox[s].z * d.x + uBox[s].w * d.y, -uBox[s].w * d.x + uBox[s].z * d.y));
        if (all(lessThanEqual(l, uReach[s].xy))) return true;
    }
    return false;
}

void main() {
    int row = int(gl_FragCoord.x);
    int columns = textureSize(uFrame0, 0).x;
    vec4 counts = vec4(0.0);
    for (int col = 0; col < columns; ++col) {
        ivec2 cell = ivec2(col, row);
        bool w0 = isWindowCell(uFrame0, cell);
        bool w1 = uFrames > 1 && isWindowCell(uFrame1, cell);
        bool w2 = uFrames > 2 && isWindowCell(uFrame2, cell);
        bool w3 = uFrames > 3 && isWindowCell(uFrame3, cell);
        bool now = uFrames == 1 ? w0 : uFrames == 2 ? w1 : uFrames == 3 ? w2 : w3;
        bool before = uAnalysedHeld && w0;
        if (now && !before && !known(cell, (vec2(cell) + 0.5) * uCell)) counts.x += 1.0;
        if (uFrames > 1 && w0 != w1) counts.y += 1.0;
        if (uFrames > 2 && w1 != w2) counts.z += 1.0;
        if (uFrames > 3 && w2 != w3) counts.w += 1.0;
    }
    fragColor = counts;
}

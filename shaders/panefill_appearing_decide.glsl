// Whether the windows this frame shows must be found afresh: a window the tracks do not know (as
// many new window cells as the smallest window holds), a
// cut (over a fifth of the cells changed between two consecutive analyses, after which the
// tracks start over), or a window whose motion could not be measured though coverage is there.
// Drawn as one pixel under an occlusion query, which the passes that find the windows are
// rendered on: a frame without any of these discards it, and they cost nothing.

out vec4 fragColor; // x 1; y 1 when the tracks start over

uniform sampler2D uCounts; // the check pass's counts, one texel per row of the grid
uniform int uRows;
uniform float uCells;      // cells in the grid
uniform float uLeastNew;   // the cells of the smallest window
uniform sampler2D uMotion; // the motion pass's windows; row 7 x: its motion could not be measured
uniform bool uMotionMeasured;

void main() {
    vec4 counts = vec4(0.0);
    for (int k = 0; k < uRows; ++k)
        counts += texelFetch(uCounts, ivec2(k, 0), 0);
    bool cut = any(greaterThan(counts.yzw / uCells, vec3(0.2)));
    bool lost = false;
    for (int s = 0; s < kWindowSlots && uMotionMeasured; ++s)
        lost = lost || texelFetch(uMotion, ivec2(s, 7), 0).x > 0.5;
    if (counts.x < uLeastNew && !cut && !lost) discard;
    fragColor = vec4(1.0, cut ? 1.0 : 0.0, 0.0, 1.0);
}

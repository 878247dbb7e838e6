// One point per kept entry, on the texel of its region's first cell, carrying the entry's number;
// an empty entry's point lies outside the clip volume and is dropped.

flat out vec4 vSum;   // the entry's number
flat out vec4 vLeast; // unused: the target has no second attachment

uniform sampler2D uEntries; // kMaxKeptRegions × 1: first cell index or -1, area
uniform ivec2 uGrid;        // columns, rows

void main() {
    float root = texelFetch(uEntries, ivec2(gl_VertexID, 0), 0).r;
    int i = int(root);
    ivec2 at = ivec2(i % uGrid.x, i / uGrid.x);
    gl_Position = root < 0.0 ? vec4(2.0, 2.0, 2.0, 1.0)
                             : vec4((vec2(at) + 0.5) / vec2(uGrid) * 2.0 - 1.0, 0.0, 1.0);
    vSum = vec4(float(gl_VertexID));
    vLeast = vec4(0.0);
}

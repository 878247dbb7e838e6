// The hooking half of a labelling round: a point per window cell that has a 4-neighbour of a
// smaller label, drawn on the texel its own label names with that smaller label, where blending
// keeps the least. Every cell whose label names the same texel thus learns, in the join that
// follows, of the least label along the border of all of them, however far away that border is.
// Other cells' points lie outside the clip volume and are dropped.

flat out vec4 vSum;   // the smaller label
flat out vec4 vLeast; // unused: the target has no second attachment

uniform sampler2D uLabels;

float labelAt(ivec2 cell, ivec2 size) {
    if (any(lessThan(cell, ivec2(0))) || any(greaterThanEqual(cell, size))) return -1.0;
    return texelFetch(uLabels, cell, 0).r;
}

void main() {
    ivec2 size = textureSize(uLabels, 0);
    int row = gl_VertexID / size.x;
    ivec2 cell = ivec2(gl_VertexID - row * size.x, row);
    float label = texelFetch(uLabels, cell, 0).r;
    float least = label;
    const ivec2 kSides[4] = ivec2[4](ivec2(-1, 0), ivec2(1, 0), ivec2(0, -1), ivec2(0, 1));
    for (int k = 0; k < 4; ++k) {
        float n = labelAt(cell + kSides[k], size);
        if (n >= 0.0) least = min(least, n);
    }
    int i = int(label);
    ivec2 at = ivec2(i % size.x, i / size.x);
    gl_Position = label < 0.0 || least >= label
                      ? vec4(2.0, 2.0, 2.0, 1.0)
                      : vec4((vec2(at) + 0.5) / vec2(size) * 2.0 - 1.0, 0.0, 1.0);
    vSum = vec4(least);
    vLeast = vec4(0.0);
}

// One step of the labelling. A window cell takes the least label among its own, what the hooking
// drew on its label's texel and its four neighbours' labels, then follows that label twice, each
// time also taking what was hooked there. A label is the index of a cell of the same region
// whose own label is no greater, and a hooked label is a neighbour's label, so labels only
// decrease and never leave the region; in the end every cell of a region holds its least cell
// index, the cell a scan in index order meets first. How many steps and rounds that takes
// depends on the region's shape; the pass runs a fixed number of them (region_pass.h).

out vec4 oLabel;

uniform sampler2D uLabels; // the previous step's labels, -1 off the windows
uniform sampler2D uHooked; // per cell: the least label hooked onto it, or more than any label

float labelAt(ivec2 cell, ivec2 size) {
    if (any(lessThan(cell, ivec2(0))) || any(greaterThanEqual(cell, size))) return -1.0;
    return texelFetch(uLabels, cell, 0).r;
}

float follow(float label, int width) {
    int i = int(label);
    ivec2 at = ivec2(i % width, i / width);
    return min(texelFetch(uLabels, at, 0).r, texelFetch(uHooked, at, 0).r);
}

void main() {
    ivec2 cell = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(uLabels, 0);
    float label = labelAt(cell, size);
    if (label >= 0.0) {
        label = min(label, texelFetch(uHooked, ivec2(int(label) % size.x, int(label) / size.x), 0).r);
        const ivec2 kSides[4] = ivec2[4](ivec2(-1, 0), ivec2(1, 0), ivec2(0, -1), ivec2(0, 1));
        for (int k = 0; k < 4; ++k) {
            float n = labelAt(cell + kSides[k], size);
            if (n >= 0.0) label = min(label, n);
        }
        label = follow(follow(label, size.x), size.x);
    }
    oLabel = vec4(label);
}

// The first half of choosing the kept regions: the fragment of row r lists the kMaxKeptRegions
// best candidates whose first cell lies in that row, best first, as first cell indices over eight
// attachments of four (-1 where the list runs out). Best means the larger area, then the smaller
// index, the order the CPU's selection sorts by. Only a region's first cell holds sums and
// carries its own index as label, so each region is met once.

layout(location = 0) out vec4 oBest[kMaxKeptRegions / 4];

uniform sampler2D uLabels;
uniform sampler2D uSums;    // per first cell: cells, border cells
uniform float uMinCells;    // the least area kept
uniform float uMaxCells;    // the greatest area kept
uniform bool uEdgeWindows;  // regions touching the border may be kept

bool better(float area, float index, float otherArea, float otherIndex) {
    return area > otherArea || (area == otherArea && index < otherIndex);
}

void main() {
    int row = int(gl_FragCoord.x);
    int width = textureSize(uSums, 0).x;
    float area[kMaxKeptRegions];
    float index[kMaxKeptRegions];
    for (int k = 0; k < kMaxKeptRegions; ++k) {
        area[k] = -1.0;
        index[k] = -1.0;
    }
    for (int col = 0; col < width; ++col) {
        vec4 sums = texelFetch(uSums, ivec2(col, row), 0);
        float a = sums.x;
        float i = float(row * width + col);
        if (a < uMinCells || a > uMaxCells || (sums.y > 0.0 && !uEdgeWindows)) continue;
        if (!better(a, i, area[kMaxKeptRegions - 1], index[kMaxKeptRegions - 1])) continue;
        if (texelFetch(uLabels, ivec2(col, row), 0).r != i) continue;
        int k = kMaxKeptRegions - 1;
        for (; k > 0 && better(a, i, area[k - 1], index[k - 1]); --k) {
            area[k] = area[k - 1];
            index[k] = index[k - 1];
        }
        area[k] = a;
        index[k] = i;
    }
    for (int j = 0; j < kMaxKeptRegions / 4; ++j)
        oBest[j] = vec4(index[4 * j], index[4 * j + 1], index[4 * j + 2], index[4 * j + 3]);
}

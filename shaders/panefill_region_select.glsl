// The kept entries: the fragment of entry k merges the rows' lists (each best first) into the
// k + 1 best candidates of the grid and writes the last of them, with its area and the extent of
// its cells. A row's list is read until an entry that cannot enter, as the rest are worse.

layout(location = 0) out vec4 oEntry;  // first cell index (-1: no entry), area
layout(location = 1) out vec4 oExtent; // least column and row, greatest column and row

uniform sampler2D uBest[kMaxKeptRegions / 4]; // the rows' lists, four entries a texel
uniform sampler2D uSums;  // per first cell: cells, border cells
uniform sampler2D uLeast; // per first cell: least column, row, minus greatest column, row

bool better(float area, float index, float otherArea, float otherIndex) {
    return area > otherArea || (area == otherArea && index < otherIndex);
}

void main() {
    int entry = int(gl_FragCoord.x);
    int rows = textureSize(uBest[0], 0).x;
    int width = textureSize(uSums, 0).x;
    float area[kMaxKeptRegions];
    float index[kMaxKeptRegions];
    for (int k = 0; k < kMaxKeptRegions; ++k) {
        area[k] = -1.0;
        index[k] = -1.0;
    }
    for (int row = 0; row < rows; ++row) {
        float list[kMaxKeptRegions];
        for (int j = 0; j < kMaxKeptRegions / 4; ++j) {
            vec4 four = texelFetch(uBest[j], ivec2(row, 0), 0);
            list[4 * j] = four.x;
            list[4 * j + 1] = four.y;
            list[4 * j + 2] = four.z;
            list[4 * j + 3] = four.w;
        }
        for (int j = 0; j < kMaxKeptRegions && list[j] >= 0.0; ++j) {
            float i = list[j];
            int at = int(i);
            float a = texelFetch(uSums, ivec2(at % width, at / width), 0).x;
            if (!better(a, i, area[entry], index[entry])) break;
            int k = entry;
            for (; k > 0 && better(a, i, area[k - 1], index[k - 1]); --k) {
                area[k] = area[k - 1];
                index[k] = index[k - 1];
            }
            area[k] = a;
            index[k] = i;
        }
    }
    oEntry = vec4(index[entry], max(area[entry], 0.0), 0.0, 0.0);
    oExtent = vec4(0.0);
    if (index[entry] >= 0.0) {
        int at = int(index[entry]);
        vec4 least = texelFetch(uLeast, ivec2(at % width, at / width), 0);
        oExtent = vec4(least.xy, -least.zw);
    }
}

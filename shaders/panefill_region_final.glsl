// The kept entries as the CPU's measurement gives them, a column per entry:
// row 0: centroid x, y (output pixels, y down), area in cells, 1 + first cell index (0: none);
// row 1: half sizes along the window's own axes, its angle in (-π/4, π/4], elongation;
// row 2: least column, least row, greatest column, greatest row of its cells (rows bottom up).
// Half sizes are halfSizes (region_measure.h): the larger of the moment estimate √(3·variance)
// and the farthest cell centre, less half a cell's projection.

out vec4 oRegion;

uniform sampler2D uEntries;
uniform sampler2D uExtents;
uniform sampler2D uShape;
uniform sampler2D uShape2;
uniform sampler2D uReach; // kRegionParts per entry
uniform vec2 uCell;       // cell width and height in output pixels
uniform int uGridH;

void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    int entry = at.x;
    vec4 e = texelFetch(uEntries, ivec2(entry, 0), 0);
    oRegion = vec4(0.0);
    if (e.x < 0.0) return;
    vec4 extent = texelFetch(uExtents, ivec2(entry, 0), 0);
    vec4 shape = texelFetch(uShape, ivec2(entry, 0), 0);
    if (at.y == 0) {
        vec2 origin = (extent.xy + extent.zw + 1.0) * 0.5;
        vec2 centre = vec2(origin.x + shape.x, float(uGridH) - origin.y - shape.y) * uCell;
        oRegion = vec4(centre, e.y, e.x + 1.0);
    } else if (at.y == 1) {
        float cxy = texelFetch(uShape2, ivec2(entry, 0), 0).x;
        vec2 reach = vec2(0.0);
        float theta = texelFetch(uReach, ivec2(entry * kRegionParts, 0), 0).z;
        for (int part = 0; part < kRegionParts; ++part)
            reach = max(reach, texelFetch(uReach, ivec2(entry * kRegionParts + part, 0), 0).xy);
        float c = cos(theta);
        float s = sin(theta);
        float varU = c * c * shape.z + 2.0 * c * s * cxy + s * s * shape.w;
        float varV = s * s * shape.z - 2.0 * c * s * cxy + c * c * shape.w;
        vec2 moment = sqrt(3.0 * max(vec2(varU, varV), 0.0));
        vec2 cells = reach - 0.5 * vec2(uCell.x * abs(c) + uCell.y * abs(s),
                                        uCell.y * abs(c) + uCell.x * abs(s));
        float t = shape.z + shape.w;
        float d = t * t * 0.25 - (shape.z * shape.w - cxy * cxy);
        float root = d > 0.0 ? sqrt(d) : 0.0;
        float elongation = sqrt((t * 0.5 + root) / max(t * 0.5 - root, 1e-9));
        oRegion = vec4(max(moment, cells), theta, elongation);
    } else {
        oRegion = extent;
    }
}

// The horizontal runs of equal labels, told by their first cell: (label, cells, 1 when the run
// touches the grid's border, 0) there, and (-1, 0, 0, 0) at every other cell. A run is at most a
// row long, so the walk along it is bounded.

out vec4 oRun;

uniform sampler2D uLabels;

void main() {
    ivec2 cell = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(uLabels, 0);
    float label = texelFetch(uLabels, cell, 0).r;
    oRun = vec4(-1.0, 0.0, 0.0, 0.0);
    if (label < 0.0 || (cell.x > 0 && texelFetch(uLabels, cell - ivec2(1, 0), 0).r == label))
        return;
    int last = cell.x;
    while (last + 1 < size.x && texelFetch(uLabels, ivec2(last + 1, cell.y), 0).r == label)
        ++last;
    bool border = cell.y == 0 || cell.y == size.y - 1 || cell.x == 0 || last == size.x - 1;
    oRun = vec4(label, float(last - cell.x + 1), border ? 1.0 : 0.0, 0.0);
}

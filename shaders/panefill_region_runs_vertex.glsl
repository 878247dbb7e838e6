// One point per cell, drawn only for the first cell of each run (panefill_region_runs.glsl): it
// lands on the texel of the run's label, its region's first cell, where blending adds up the
// runs' cells and border contact and takes the least and greatest column and row (region_pass.cpp
// sets the blend equations per attachment). Every other cell's point lies outside the clip volume
// and is dropped.

flat out vec4 vSum;   // cells, 1 when the run touches the grid's border
flat out vec4 vLeast; // first column, row, minus last column, minus row

uniform sampler2D uRuns;

void main() {
    ivec2 size = textureSize(uRuns, 0);
    int row = gl_VertexID / size.x;
    int col = gl_VertexID - row * size.x;
    vec4 run = texelFetch(uRuns, ivec2(col, row), 0);
    int root = int(run.x);
    ivec2 at = ivec2(root % size.x, root / size.x);
    // At the texel's centre: a point on a pixel edge may land on either side.
    gl_Position = run.x < 0.0 ? vec4(2.0, 2.0, 2.0, 1.0)
                              : vec4((vec2(at) + 0.5) / vec2(size) * 2.0 - 1.0, 0.0, 1.0);
    vSum = vec4(run.y, run.z, 0.0, 0.0);
    vLeast = vec4(float(col), float(row), -float(col) - run.y + 1.0, -float(row));
}

// The labelling's start: every window cell (coverage byte 128 or more) is labelled with its own
// cell index, row × width + column, every other cell with -1.

out vec4 oLabel;

uniform sampler2D uCoverage; // the analysis: coverage in red, bottom row first

void main() {
    ivec2 cell = ivec2(gl_FragCoord.xy);
    float w = texelFetch(uCoverage, cell, 0).r;
    int width = textureSize(uCoverage, 0).x;
    oLabel = vec4(w * 255.0 >= 127.5 ? float(cell.y * width + cell.x) : -1.0);
}

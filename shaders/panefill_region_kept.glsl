// Per cell, the kept entry whose region holds it, or -1: the entry number scattered onto the
// region's first cell, read through the cell's label.

out vec4 oKept;

uniform sampler2D uLabels;
uniform sampler2D uEntryOfRoot; // per first cell: its entry, or -1

void main() {
    ivec2 cell = ivec2(gl_FragCoord.xy);
    float label = texelFetch(uLabels, cell, 0).r;
    int width = textureSize(uLabels, 0).x;
    int i = int(label);
    oKept = vec4(label < 0.0 ? -1.0 : texelFetch(uEntryOfRoot, ivec2(i % width, i / width), 0).r);
}

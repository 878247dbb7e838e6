// Each analysis cell's window number as the windows found in this frame give it, stored as the
// window finder's label bytes are: number ÷ 255, 0 for none.

out vec4 fragColor;

uniform sampler2D uKept;    // per cell the found window holding it, or -1
uniform sampler2D uNumbers; // column k: found window k's slot, or -1

void main() {
    int window = int(texelFetch(uKept, ivec2(gl_FragCoord.xy), 0).r);
    float slot = window >= 0 ? texelFetch(uNumbers, ivec2(window, 0), 0).x : -1.0;
    fragColor = vec4(slot >= 0.0 ? (slot + 1.0) / 255.0 : 0.0, 0.0, 0.0, 1.0);
}

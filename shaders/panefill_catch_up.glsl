// The catch-up draw's vertex stage: an instance per window, a rectangle over the pixels the window
// can claim or mark where the motion pass drew it beyond what the split draw was planned for, and
// an empty one for every other window. The compositing program draws it, and gets the same
// position across the output as from the full-screen triangle.

uniform sampler2D uCatchUp; // the motion pass's windows; row 6: x0, y0, x1, y1 in output pixels
uniform vec4 uOut;          // output width, height

out vec2 vUV;

void main() {
    vec4 r = texelFetch(uCatchUp, ivec2(gl_InstanceID, 6), 0);
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vUV = mix(r.xy, r.zw, corner) / uOut.xy;
    gl_Position = vec4(vUV * 2.0 - 1.0, 0.0, 1.0);
}

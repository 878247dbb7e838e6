// One triangle whose corners (-1,-1), (3,-1), (-1,3) cover the whole viewport; no vertex buffer
// is needed. vUV runs 0..1 across the viewport, 0 at the left and bottom edges.
out vec2 vUV;

void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUV = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}

// One triangle whose corners (-1,-1), (3,-1), (-1,3) cover the whole viewport; no vertex buffer
// is needed. vUV runs 0..1 across the viewport, 0 at the left and bottom edges.
//
// QX_VIEWPORT_PER_INSTANCE draws instance i through viewport i, and so under scissor box i;
// glViewport sets every viewport alike, so each instance covers the same pixels with the same vUV.
#ifdef QX_VIEWPORT_PER_INSTANCE
#extension GL_ARB_shader_viewport_layer_array : require
#endif

out vec2 vUV;

void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUV = p * 0.5 + 0.5;
#ifdef QX_VIEWPORT_PER_INSTANCE
    gl_ViewportIndex = gl_InstanceID;
#endif
    gl_Position = vec4(p, 0.0, 1.0);
}

// Texture copy; uMode 0 copies, 1 writes transparent, 2 writes opaque black.
uniform sampler2D uTex;
uniform vec2 uMaxUV;
uniform float uMode;

in vec2 vUV;
out vec4 fragColor;

void main() {
    if (uMode > 1.5)
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    else if (uMode > 0.5)
        fragColor = vec4(0.0);
    else
        fragColor = texture(uTex, vUV * uMaxUV);
}

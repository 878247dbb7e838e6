// The windows found afresh copied over the ones drawn before, texel for texel.

out vec4 fragColor;

uniform sampler2D uSource;

void main() {
    fragColor = texelFetch(uSource, ivec2(gl_FragCoord.xy), 0);
}

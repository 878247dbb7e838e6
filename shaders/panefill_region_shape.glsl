// Per kept entry, the parts of the moments pass added up: the weighted centre and covariance
// (momentsOf, region_moments.h: each cell a uniformly covered rectangle, adding cellW² ÷ 12 and
// cellH² ÷ 12), and the direction of the edge votes' resultant when the votes agree (resultant
// over total above 0.2).

layout(location = 0) out vec4 oShape;  // mean x, y in cells from the extent's centre (rows up); cxx, cyy in pixels²
layout(location = 1) out vec4 oShape2; // cxy in pixels² (tracker axes), cos and sin of the resultant, 1 if the votes count

uniform sampler2D uMoments;
uniform sampler2D uMoments2;
uniform sampler2D uVotes;
uniform vec2 uCell; // cell width and height in output pixels

void main() {
    int entry = int(gl_FragCoord.x);
    vec4 m = vec4(0.0);
    vec4 m2 = vec4(0.0);
    float total = 0.0;
    for (int part = 0; part < kRegionParts; ++part) {
        ivec2 at = ivec2(entry * kRegionParts + part, 0);
        m += texelFetch(uMoments, at, 0);
        m2 += texelFetch(uMoments2, at, 0);
        total += texelFetch(uVotes, at, 0).x;
    }
    oShape = vec4(0.0);
    oShape2 = vec4(0.0);
    if (m.x > 0.0) {
        vec2 mean = m.yz / m.x;
        float vxx = m.w / m.x - mean.x * mean.x;
        float vyy = m2.y / m.x - mean.y * mean.y;
        float vxy = m2.x / m.x - mean.x * mean.y;
        vec2 cell2 = uCell * uCell;
        oShape = vec4(mean, (vxx + 1.0 / 12.0) * cell2.x, (vyy + 1.0 / 12.0) * cell2.y);
        float resultant = length(m2.zw);
        bool agree = total > 0.0 && resultant / total > 0.2;
        // Rows count upwards, tracker y downwards: the covariance changes sign.
        oShape2 = vec4(-vxy * uCell.x * uCell.y, agree ? m2.zw / resultant : vec2(0.0),
                       agree ? 1.0 : 0.0);
    }
}

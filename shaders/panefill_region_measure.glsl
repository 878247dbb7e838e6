// The loops over each kept region's cells, shared out among kRegionParts fragments per entry:
// the fragment at column entry × kRegionParts + part walks every kRegionParts-th row of the
// entry's extent from row `part`, so that no fragment walks a whole region alone and each sum
// stays short. REGION_STEP chooses what is summed:
//
// - kMoments: over the region's cells and its ring (the cells of no region that are 4-neighbours
//   of its cells, whose partial coverage places the border to within a cell), the byte-weighted
//   moments and the edge votes: each measured cell off the grid's outer frame votes with its
//   Sobel gradient of the coverage bytes (per pixel, as edge_angle.h draws it), its direction
//   times four, weighted by its magnitude, when the gradient across a whole cell reaches 0.2;
// - kRefine: the same votes, counting only those within 0.9 rad of their resultant;
// - kReach: over the region's cells alone, the farthest cell centre along the window's own axes,
//   at the angle the votes and the moments give.
//
// Positions are in cells from the centre of the entry's extent, which lies on a whole or half
// cell, so that every position is exact in float and small: the second moments keep their
// precision after the mean is taken out.
#define kMoments 0
#define kRefine 1
#define kReach 2

#if REGION_STEP == kMoments
layout(location = 0) out vec4 oMoments;  // Σb, Σb·x, Σb·y, Σb·x²
layout(location = 1) out vec4 oMoments2; // Σb·x·y, Σb·y², Σ|g|·cos 4φ, Σ|g|·sin 4φ
layout(location = 2) out vec4 oVotes;    // Σ|g|
#elif REGION_STEP == kRefine
out vec4 oNear; // Σ|g|·cos 4φ, Σ|g|·sin 4φ over the votes near the resultant
#else
out vec4 oReach; // farthest |u|, |v| in pixels, the angle
#endif

uniform sampler2D uCoverage; // the analysis: coverage in red, bottom row first
uniform sampler2D uLabels;   // each window cell's region as its first cell index, -1 elsewhere
uniform sampler2D uEntries;  // per entry: first cell index (-1: none), area
uniform sampler2D uExtents;  // per entry: least column and row, greatest column and row
uniform sampler2D uShape;    // per entry: mean x, y (cells from the extent's centre), cxx, cyy
uniform sampler2D uShape2;   // per entry: cxy, the votes' resultant direction, 1 if it counts
uniform sampler2D uNear;     // kRefine's parts
uniform vec2 uCell;          // cell width and height in output pixels
uniform float uLeastVote;    // the least squared gradient that votes, in bytes per pixel

const float kNearVote = 0.6216099682706644; // cos 0.9
const float kSnapTolerance = 0.06981317007977318; // 4° in radians
const float kQuarterTurn = 1.5707963267948966;

float labelAt(ivec2 cell, ivec2 size) {
    if (any(lessThan(cell, ivec2(0))) || any(greaterThanEqual(cell, size))) return -1.0;
    return texelFetch(uLabels, cell, 0).r;
}

float byteAt(ivec2 cell) {
    return floor(texelFetch(uCoverage, cell, 0).r * 255.0 + 0.5);
}

// The cell's vote (|g|, cos 4φ, sin 4φ), |g| in bytes per pixel; false when it casts none.
bool edgeVote(ivec2 cell, ivec2 size, out vec3 vote) {
    vote = vec3(0.0);
    if (cell.x < 1 || cell.y < 1 || cell.x > size.x - 2 || cell.y > size.y - 2) return false;
    float n[9];
    for (int k = 0; k < 9; ++k)
        n[k] = byteAt(cell + ivec2(k % 3 - 1, k / 3 - 1));
    // n[0..2] lie in the row below, which is further down in tracker axes, where y points down.
    float dx = n[2] + 2.0 * n[5] + n[8] - n[0] - 2.0 * n[3] - n[6];
    float dy = n[0] + 2.0 * n[1] + n[2] - n[6] - 2.0 * n[7] - n[8];
    if (dx == 0.0 && dy == 0.0) return false;
    vec2 g = vec2(dx, dy) / uCell;
    float squared = dot(g, g);
    if (squared < uLeastVote) return false;
    // (gx + i·gy)⁴ ÷ |g|⁴ is the unit vector at four times the gradient's direction.
    float re2 = g.x * g.x - g.y * g.y;
    float im2 = 2.0 * g.x * g.y;
    float unit = 1.0 / (squared * squared);
    vote = vec3(sqrt(squared), (re2 * re2 - im2 * im2) * unit, 2.0 * re2 * im2 * unit);
    return true;
}

#if REGION_STEP == kReach
float foldQuarterTurn(float theta) {
    theta -= kQuarterTurn * round(theta / kQuarterTurn);
    return theta <= -0.5 * kQuarterTurn ? theta + kQuarterTurn : theta;
}

// As regionAngle (region_measure.h): the edge votes decide, the principal axis of an elongated
// region wins when it agrees with them to within 4°.
float regionAngle(int entry) {
    vec4 shape = texelFetch(uShape, ivec2(entry, 0), 0);
    vec4 shape2 = texelFetch(uShape2, ivec2(entry, 0), 0);
    float t = shape.z + shape.w;
    float d = t * t * 0.25 - (shape.z * shape.w - shape2.x * shape2.x);
    float root = d > 0.0 ? sqrt(d) : 0.0;
    float elongation = sqrt((t * 0.5 + root) / max(t * 0.5 - root, 1e-9));
    float principal = foldQuarterTurn(0.5 * atan(2.0 * shape2.x, shape.z - shape.w));
    float theta = 0.0;
    if (shape2.w > 0.5) {
        vec2 near = vec2(0.0);
        for (int part = 0; part < kRegionParts; ++part)
            near += texelFetch(uNear, ivec2(entry * kRegionParts + part, 0), 0).xy;
        theta = near.x == 0.0 && near.y == 0.0 ? 0.0 : 0.25 * atan(near.y, near.x);
    } else if (elongation > 1.25) {
        theta = principal;
    }
    float apart = principal - theta;
    apart -= kQuarterTurn * round(apart / kQuarterTurn);
    if (elongation > 1.15 && abs(apart) < kSnapTolerance) theta = principal;
    return theta;
}
#endif

void main() {
    int column = int(gl_FragCoord.x);
    int entry = column / kRegionParts;
    int part = column - entry * kRegionParts;
    float root = texelFetch(uEntries, ivec2(entry, 0), 0).r;
    ivec2 size = textureSize(uLabels, 0);
    vec4 extent = texelFetch(uExtents, ivec2(entry, 0), 0);
    vec2 origin = (extent.xy + extent.zw + 1.0) * 0.5;
#if REGION_STEP == kMoments
    vec4 m = vec4(0.0);
    vec4 m2 = vec4(0.0);
    float total = 0.0;
#elif REGION_STEP == kRefine
    vec4 shape2 = texelFetch(uShape2, ivec2(entry, 0), 0);
    vec2 near = vec2(0.0);
#else
    vec2 reach = vec2(0.0);
    float theta = 0.0;
    vec2 mean = texelFetch(uShape, ivec2(entry, 0), 0).xy;
#endif
    if (root >= 0.0) {
#if REGION_STEP == kReach
        theta = regionAngle(entry);
        float c = cos(theta);
        float s = sin(theta);
        ivec4 box = ivec4(extent);
#else
        // The ring lies within a cell of the region's extent.
        ivec4 box = ivec4(max(ivec2(extent.xy) - 1, ivec2(0)),
                          min(ivec2(extent.zw) + 1, size - 1));
#endif
        for (int row = box.y + part; row <= box.w; row += kRegionParts) {
            for (int col = box.x; col <= box.z; ++col) {
                ivec2 cell = ivec2(col, row);
                float label = labelAt(cell, size);
                bool own = label == root;
#if REGION_STEP == kReach
                if (!own) continue;
                // Tracker axes: y grows downwards, against the grid's rows.
                vec2 d = (vec2(cell) + 0.5 - origin - mean) * vec2(1.0, -1.0) * uCell;
                reach = max(reach, abs(vec2(c * d.x + s * d.y, -s * d.x + c * d.y)));
#else
                if (!own) {
                    if (label >= 0.0) continue;
                    bool ring = labelAt(cell + ivec2(-1, 0), size) == root ||
                                labelAt(cell + ivec2(1, 0), size) == root ||
                                labelAt(cell + ivec2(0, -1), size) == root ||
                                labelAt(cell + ivec2(0, 1), size) == root;
                    if (!ring) continue;
                }
                vec3 vote;
                bool votes = edgeVote(cell, size, vote);
#if REGION_STEP == kMoments
                float b = byteAt(cell);
                vec2 q = vec2(cell) + 0.5 - origin;
                m += b * vec4(1.0, q.x, q.y, q.x * q.x);
                m2.xy += b * vec2(q.x * q.y, q.y * q.y);
                if (votes) {
                    m2.zw += vote.x * vote.yz;
                    total += vote.x;
                }
#else
                if (votes && dot(vote.yz, shape2.yz) > kNearVote) near += vote.x * vote.yz;
#endif
#endif
            }
        }
    }
#if REGION_STEP == kMoments
    oMoments = m;
    oMoments2 = m2;
    oVotes = vec4(total, 0.0, 0.0, 0.0);
#elif REGION_STEP == kRefine
    oNear = vec4(near, 0.0, 0.0);
#else
    oReach = vec4(reach, theta, 0.0);
#endif
}

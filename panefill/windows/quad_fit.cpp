/*
 * Fits a window's four perspective corners to one region in stages, any of which can end the fit
 * with false. Edge points are interpolated where coverage crosses one half between region cells
 * and outside neighbours. The largest quadrilateral on their convex hull gives rough corners. The
 * edge points are then sorted to its four sides, each side is refitted as a line, and adjacent
 * lines are intersected. The refined corners pass only if each stays near its rough corner and the
 * outline keeps a plausible shape and area.
 */
#include "quad_fit.h"

#include "convex_hull.h"

#include <algorithm>
#include <cmath>

namespace panefill {

void collectBoundaryPoints(const std::vector<int32_t>& cells, int32_t regionIndex,
                           const CoverageGrid& grid, const GridGeometry& geometry,
                           const std::vector<int32_t>& cellRegion, std::vector<Point>& points) {
    const int gridW = geometry.gridW;
    const int gridH = geometry.gridH;
    const uint8_t* bytes = grid.bytes.data();
    const int32_t* owner = cellRegion.data();
    for (const int32_t c : cells) {
        const int col = c % gridW;
        const int row = c / gridW;
        const double v = coverageWeight(bytes[c]);
        const double x = geometry.centreX(col);
        const double y = geometry.centreY(row);
        // The share of the way to the neighbour's centre at which coverage falls to one half.
        const auto crossing = [&](int32_t n, double& t) {
            if (owner[n] == regionIndex) return false;
            const double vn = coverageWeight(bytes[n]);
            if (vn >= 0.5) return false;
            // Linear interpolation from v at this centre to vn at the neighbour's: v = 1, vn = 0
            // gives t = 0.5; v = 1, vn = 0.25 gives t = 0.5 ÷ 0.75 ≈ 0.67. The floor on v - vn
            // keeps equal weights from dividing by zero, and the clamp keeps the point between the
            // two centres.
            t = std::clamp((v - 0.5) / std::max(v - vn, 1e-6), 0.0, 1.0);
            return true;
        };
        // t is written only when crossing returns true, so each push uses the value just computed
        // for that neighbour.
        double t = 0;
        if (col > 0 && crossing(c - 1, t)) points.push_back({x - t * geometry.cellW, y});
        if (col < gridW - 1 && crossing(c + 1, t)) points.push_back({x + t * geometry.cellW, y});
        // The neighbour in the row before is placed at greater y, so its crossing moves by +t ·
        // cellH, and the one in the row after by -t · cellH.
        if (row > 0 && crossing(c - gridW, t)) points.push_back({x, y + t * geometry.cellH});
        if (row < gridH - 1 && crossing(c + gridW, t))
            points.push_back({x, y - t * geometry.cellH});
    }
}

namespace {

// Hulls up to this size are searched in a copy laid out twice in a row on the stack, where the
// search indexes straight through without wrapping; larger ones wrap each index on the way.
constexpr int kUnwrappedHull = 128;

// The search of largestQuad over n hull vertices; at(i) is vertex i mod n for i below 2n.
template <typename At>
bool searchLargestQuad(int n, const At& at, int index[4]) {
    const auto area = [&](int i, int j, int k) { return std::fabs(cross(at(i), at(j), at(k))); };
    // best starts below zero so the first quadrilateral tried is always recorded; if best stays 0,
    // all vertices lie on one line and the search fails.
    double best = -1;
    for (int a = 0; a < n; ++a) {
        int b = a + 1;
        int d = a + 3;
        // c is the vertex opposite a, over every split leaving at least one vertex on each side: b
        // in (a, c), d in (c, a + n). Indices run up to 2n - 2 and are reduced modulo n only when
        // stored.
        for (int c = a + 2; c <= a + n - 2; ++c) {
            // Each triangle's area is computed once and carried while its vertex advances.
            if (b >= c) b = c - 1;
            double abc = area(a, b, c);
            // Hill climb: b advances while the triangle a, b, c does not shrink (ties advance),
            // relying on the area over a convex chain rising and then falling.
            while (b + 1 < c) {
                const double next = area(a, b + 1, c);
                if (abc > next) break;
                ++b;
                abc = next;
            }
            if (d <= c) d = c + 1;
            double cda = area(c, d, a);
            while (d + 1 < a + n) {
                const double next = area(c, d + 1, a);
                if (cda > next) break;
                ++d;
                cda = next;
            }
            // The two triangles share the diagonal a–c, so their sum is the area of a, b, c, d;
            // strict > keeps the first maximum.
            const double total = cda + abc;
            if (total > best) {
                best = total;
                index[0] = a;
                index[1] = b % n;
                index[2] = c % n;
                index[3] = d % n;
            }
        }
    }
    return best > 0;
}

} // namespace

bool largestQuad(const std::vector<Point>& hull, int index[4]) {
    const int n = int(hull.size());
    if (n < 4) return false;
    if (n <= kUnwrappedHull) {
        // With the hull copied twice, at(i) for any i below 2n is a plain read.
        Point twice[2 * kUnwrappedHull];
        std::copy(hull.begin(), hull.end(), twice);
        std::copy(hull.begin(), hull.end(), twice + n);
        return searchLargestQuad(
            n, [&](int i) -> const Point& { return twice[i]; }, index);
    }
    return searchLargestQuad(
        n, [&](int i) -> const Point& { return hull[i < n ? i : i - n]; }, index);
}

bool assignSidePoints(const std::vector<Point>& points, const Point q[4], double cs,
                      std::vector<Point> sides[4]) {
    double length[4];
    Point dir[4];
    // The stretch of each side, away from its corners, in which points count for it.
    double alongFrom[4], alongTo[4];
    for (int k = 0; k < 4; ++k) {
        const Point& from = q[k];
        const Point& to = q[(k + 1) % 4];
        length[k] = std::hypot(to.x - from.x, to.y - from.y);
        // This check comes before any point is sorted; a side of 3 · cs with margins of cs at each
        // end leaves only one cell's stretch to collect points along.
        if (length[k] < 3 * cs) return false;
        dir[k] = {(to.x - from.x) / length[k], (to.y - from.y) / length[k]};
        // Example: side 40 px, cs 2: margin max(4.8, 2) = 4.8, so points count from 4.8 to 35.2
        // along it; on a 10 px side the cs floor wins, 2 to 8.
        const double margin = std::max(0.12 * length[k], cs);
        alongFrom[k] = margin;
        alongTo[k] = length[k] - margin;
    }
    for (const Point& p : points) {
        int best = -1;
        double bestDist = 1.5 * cs;
        for (int k = 0; k < 4; ++k) {
            const double px = p.x - q[k].x;
            const double py = p.y - q[k].y;
            const double along = dir[k].x * px + dir[k].y * py;
            if (along < alongFrom[k] || along > alongTo[k]) continue;
            // Perpendicular distance from the cross product with the side's unit direction. Strict
            // < against a start of 1.5 · cs gives ties to the lower side index.
            const double dist = std::fabs(dir[k].y * px - dir[k].x * py);
            if (dist < bestDist) {
                best = k;
                bestDist = dist;
            }
        }
        if (best >= 0) sides[best].push_back(p);
    }
    return true;
}

bool fitSideLine(const std::vector<Point>& points, double cs, SideLine& line) {
    const int n = int(points.size());
    if (n < 4) return false;
    double mx = 0, my = 0;
    for (const Point& p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= n;
    my /= n;
    double sxx = 0, syy = 0, sxy = 0;
    for (const Point& p : points) {
        const double dx = p.x - mx;
        const double dy = p.y - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    sxx /= n;
    syy /= n;
    sxy /= n;
    const double direction = 0.5 * std::atan2(2 * sxy, sxx - syy);
    line.mean = {mx, my};
    line.cos = std::cos(direction);
    line.sin = std::sin(direction);
    const double tr = sxx + syy;
    // The covariance's eigenvalues are tr ÷ 2 ± √d; d is clamped at 0 since rounding can make it
    // slightly negative for round scatters. A major eigenvalue not above 1e-9 means the points
    // coincide, and the negated test also rejects NaN.
    const double d = tr * tr * 0.25 - (sxx * syy - sxy * sxy);
    const double root = d > 0 ? std::sqrt(d) : 0.0;
    if (!(tr * 0.5 + root > 1e-9)) return false;
    const double minor = tr * 0.5 - root;
    // minor is the mean squared distance across the line, so spread is its root: with cs = 4 the
    // points may scatter up to 1.4 px.
    const double spread = minor > 0 ? std::sqrt(minor) : 0.0;
    return spread <= 0.35 * cs;
}

bool intersectSides(const SideLine& b, const SideLine& a, Point& corner) {
    // det is the sine of the angle from b's direction to a's.
    const double det = b.cos * a.sin - b.sin * a.cos;
    if (!(std::fabs(det) >= 0.05)) return false;
    // Solves mean_b + s · dir_b lying on line a: the cross of (mean_a - mean_b) with a's
    // direction, over det. The negated test above also rejects NaN.
    const double s = ((a.mean.x - b.mean.x) * a.sin - (a.mean.y - b.mean.y) * a.cos) / det;
    corner = {b.mean.x + s * b.cos, b.mean.y + s * b.sin};
    return true;
}

bool quadShapeAccepted(const Point corners[4], double expectedArea) {
    double firstSign = 0;
    double twiceArea = 0;
    for (int i = 0; i < 4; ++i) {
        const Point& p = corners[(i + 3) % 4];
        const Point& c = corners[i];
        const Point& n = corners[(i + 1) % 4];
        // Every turn must share the first one's sign: a crossed outline or a reflex corner flips
        // one, and a zero turn (three collinear corners) fails at once.
        const double turn = cross(p, c, n);
        if (turn == 0) return false;
        if (i == 0)
            firstSign = turn;
        else if ((turn > 0) != (firstSign > 0))
            return false;
        const double ax = p.x - c.x, ay = p.y - c.y;
        const double bx = n.x - c.x, by = n.y - c.y;
        const double cosine =
            std::fabs(ax * bx + ay * by) / std::max(std::hypot(ax, ay) * std::hypot(bx, by), 1e-9);
        // |cos| bounds each corner away from both 0° and 180°; the floor on the product keeps
        // coincident corners from dividing by zero.
        if (!(cosine <= 0.978)) return false;
        twiceArea += c.x * n.y - c.y * n.x;
    }
    const double area = std::fabs(twiceArea) * 0.5;
    // Below one square pixel the ratio is expectedArea itself. Example: covered 1000, outline 1050
    // gives 0.95, accepted; outline 800 gives 1.25, rejected.
    const double ratio = area > 1 ? expectedArea / area : expectedArea;
    return ratio >= 0.88 && ratio <= 1.06;
}

bool findQuad(WindowRegion& region, int32_t regionIndex, const std::vector<int32_t>& borderCells,
              const CoverageGrid& grid, const GridGeometry& geometry,
              const std::vector<int32_t>& cellRegion, QuadScratch& scratch) {
    region.hasQuad = false;
    // cs, the larger cell side, scales every tolerance of the fit.
    const double cs = std::max(geometry.cellW, geometry.cellH);
    std::vector<Point>& boundary = scratch.boundaryPoints;
    boundary.clear();
    collectBoundaryPoints(borderCells, regionIndex, grid, geometry, cellRegion, boundary);
    // Fewer than 16 points would leave some side below the four points fitSideLine needs.
    if (boundary.size() < 16) return false;

    // The hull works on a copy because boundary is sorted to sides afterwards.
    scratch.hullPoints.assign(boundary.begin(), boundary.end());
    convexHull(scratch.hullPoints, scratch.hull);
    int index[4];
    if (!largestQuad(scratch.hull, index)) return false;
    Point q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = scratch.hull[index[i]];

    // The hull quadrilateral must hold most of the covered area, else the region is no
    // quadrilateral (a ring, an L, a blob) and refitting its sides would be meaningless.
    double shoelace = 0;
    for (int i = 0; i < 4; ++i)
        shoelace += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
    const double coveredArea = region.weightSum * geometry.cellW * geometry.cellH;
    // Example: 1000 px² covered needs a hull quadrilateral of at least 800 px².
    if (std::fabs(shoelace) * 0.5 < 0.8 * coveredArea) return false;

    for (std::vector<Point>& side : scratch.sidePoints)
        side.clear();
    if (!assignSidePoints(boundary, q, cs, scratch.sidePoints)) return false;
    SideLine lines[4];
    for (int k = 0; k < 4; ++k)
        if (!fitSideLine(scratch.sidePoints[k], cs, lines[k])) return false;

    Point corners[4];
    for (int t = 0; t < 4; ++t) {
        // Corner t lies between side t - 1, which ends at q[t], and side t, which starts there;
        // the refit may move it at most 3 · cs from that hull vertex.
        if (!intersectSides(lines[(t + 3) % 4], lines[t], corners[t])) return false;
        if (std::hypot(corners[t].x - q[t].x, corners[t].y - q[t].y) > 3 * cs) return false;
    }
    if (!quadShapeAccepted(corners, coveredArea)) return false;

    for (int i = 0; i < 4; ++i) {
        region.cornerX[i] = corners[i].x;
        region.cornerY[i] = corners[i].y;
    }
    region.hasQuad = true;
    return true;
}

} // namespace panefill

// Convex hull of a point set.
#pragma once

#include "point.h"

#include <vector>

namespace panefill {

// Twice the signed area of the triangle o, a, b: positive when o → a → b turns from +x to +y.
inline double cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Andrew's monotone chain. Sorts points in place (by x, then y) and fills hull with the hull's
// vertices, starting at the smallest point and turning with positive cross products throughout;
// collinear and repeated points are left out. Fewer than 3 points give an empty hull. hull's
// storage is reused; it allocates only when it has to grow.
void convexHull(std::vector<Point>& points, std::vector<Point>& hull);

} // namespace panefill

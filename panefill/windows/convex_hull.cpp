#include "convex_hull.h"

#include <algorithm>

namespace panefill {

void convexHull(std::vector<Point>& points, std::vector<Point>& hull) {
    hull.clear();
    const int n = int(points.size());
    if (n <= 2) return;
    std::sort(points.begin(), points.end());
    hull.resize(2 * n);
    int k = 0;
    for (int i = 0; i < n; ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The upper chain runs back from the second-to-last point and never pops into the lower one.
    for (int i = n - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1); // the last point repeats the first
}

} // namespace panefill

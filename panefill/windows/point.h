// A point in tracker coordinates (output pixels, y down).
#pragma once

namespace panefill {

struct Point {
    double x = 0;
    double y = 0;
};

inline bool operator<(const Point& a, const Point& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

} // namespace panefill

// One measured 4-connected region of window cells.
#pragma once

#include <cstdint>
#include <vector>

namespace panefill {

// Tracker coordinates: output pixels from the top-left corner, x right, y down; a positive angle
// turns the x axis towards +y.
struct WindowRegion {
    double weightSum = 0;
    double sumX = 0, sumY = 0;
    double sumXX = 0, sumYY = 0, sumXY = 0;
    int32_t area = 0;
    bool touchesEdge = false;
    std::vector<int32_t> cells; // cell indices in fill order
    double centroid[2] = {0, 0};
    double angle = 0; // window's own x axis, radians, in (-pi/4, pi/4]
    double halfSize[2] = {0, 0};
    double elongation = 1.0; // sqrt(larger / smaller covariance eigenvalue)
    bool hasQuad = false;
    double cornerX[4] = {0, 0, 0, 0};
    double cornerY[4] = {0, 0, 0, 0};
};

} // namespace panefill

// The state of one of the twelve window slots. The window number is the slot index + 1.
#pragma once

#include "option_codes.h"

#include <array>
#include <cstdint>

namespace panefill {

// Positions are tracker coordinates (output pixels, y down); rates are per step of the effect's
// frame counter. An empty slot is all zero except region = -1.
struct WindowTrack {
    bool active = false;
    double centre[2] = {0, 0};
    double velocity[2] = {0, 0};
    double angle = 0; // not limited to a range: follows a turning window
    double halfSize[2] = {0, 0};
    uint64_t lastFrame = 0;
    int32_t missed = 0; // consecutive analyses without a match; 0 while seen
    int32_t region = -1;
    bool quadTracked = false;
    double corners[4][2] = {}; // window units; corner j belongs to box corner Bj
    double perspective = 0;    // 0..1 weight of the detected corners against the plain box
    double faceSize[2] = {0, 0};
    double lastSize[2] = {0, 0};
    int32_t stableCount = 0;
    double angleRate = 0;
    double halfSizeRate[2] = {0, 0};
    double cornerRates[4][2] = {};
    int32_t rateState = 0; // measurements taken by the rate model: 0, 1, or 2 meaning two or more
    // The region measured at lastFrame as the update took it, before any smoothing: its centroid,
    // its angle unwrapped near the track's and its half sizes along the track's own axes. The
    // compositing pass holds the smoothed pose to within a fraction of a cell of it.
    double measuredCentre[2] = {0, 0};
    double measuredAngle = 0;
    double measuredHalfSize[2] = {0, 0};
    // How fast the fastest corner of the measured box moved between the last two measurements,
    // in pixels per frame; 0 for a new window.
    double measuredSpeed = 0;
};

using WindowSlots = std::array<WindowTrack, kWindowSlots>;

// What updateCorners needs from the tracker for one analysis.
struct TrackContext {
    bool follow3D = false;
    double cellW = 1, cellH = 1;
    double alpha = 1, beta = 1, gamma = 1;
};

} // namespace panefill

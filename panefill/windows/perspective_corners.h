// Following a window's perspective corners and its face-on size from analysis to analysis.
#pragma once

#include "window_region.h"
#include "window_track.h"

namespace panefill {

// The box corners in window units, in the order the corners are kept (tracker y points down):
//
//      B0 (-1,-1) ---- B1 (1,-1)
//          |               |
//      B3 (-1, 1) ---- B2 (1, 1)
//
constexpr double kBoxCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

// How the corner update treats the previous corner state.
enum CornerMode { kCornerRestart = 0, kCornerSecond = 1, kCornerTracking = 2 };

// Which detected corner goes to which box corner: the ordering (either direction, any start)
// whose corner directions (psi, radians, seen from the centre in window axes) lie closest to the
// box corners' directions -3π/4, -π/4, π/4, 3π/4. Sets order[j] = the detected corner for Bj.
void orderCorners(const double psi[4], int order[4]);

// Perspective weight for corners whose largest distance from the measured box is dev pixels:
// 0 within 0.35 cell, 1 beyond a full cell, smooth in between. cellMin = min(cellW, cellH).
double cornerTargetWeight(double dev, double cellMin);

// Updates slot's face-on size and corner state from region, measured at angle with half sizes mx,
// my (already swapped to the slot's axes). isNew marks a slot created in this analysis; mode says
// whether the corners restart, take their second measurement, or are tracked with the alpha-beta
// gains of context over dt frames (dt ≥ 1). Returns at once unless context.follow3D. Corners
// lost fade the perspective weight by 1 - gamma per update and are dropped below 0.01.
void updateCorners(const TrackContext& context, WindowTrack& slot, const WindowRegion& region,
                   double angle, double mx, double my, bool isNew, int mode, double dt);

} // namespace panefill

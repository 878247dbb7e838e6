// Following up to twelve windows from analysis to analysis with stable numbers.
#pragma once

#include "window_region.h"
#include "window_track.h"

#include <cstdint>
#include <vector>

namespace panefill {

// A region pair with a slot costing this much or more is no match.
constexpr double kMatchCostLimit = 1.6;

// The smoothing gains for "Stability" s: alpha for position (and, with 3D follow, angle and
// size), beta = alpha² ÷ (2 - alpha) for rates (the Benedict-Bordner pairing), gamma
// for plain angle and size smoothing and the perspective fade. s below 0 disables smoothing; s is
// limited to at most 1.
TrackContext trackContext(float stability, bool follow3D, double cellW, double cellH);

// Cost of matching region to slot (active) in analysis frameId: the distance from the slot's
// predicted centre in units of the window's size (at least a cell), plus half the log of the
// area ratio.
double matchCost(const WindowTrack& slot, const WindowRegion& region, uint64_t frameId,
                 double cellW);

// Empties a slot: all zero, region -1.
void emptySlot(WindowTrack& slot);

// Updates slot k, matched to region (index regionIndex), with the measurement of analysis
// frameId: alpha-beta on the centre, the measured angle unwrapped to the quarter turn nearest the
// prediction (half sizes swapped with an odd quarter turn), then plain smoothing of angle and
// size, or with 3D follow the rate model, and the corner update.
void updateMatchedSlot(const TrackContext& context, WindowTrack& slot, const WindowRegion& region,
                       int32_t regionIndex, uint64_t frameId);

// One analysis of the tracker. Matches the kept regions (indices into regions, largest first)
// to the slots, resets all slots on resetIds, on more than 20 % of cells changing
// (changeFraction), or when followed windows exist, regions exist and none matches; numbers new
// windows in reading order into the lowest free slots; smooths matched slots; ages unmatched ones
// (dropped after 10 analyses without a match). Fills slotOfRegion (one entry per region) with the
// slot 0..11 holding each region, -1 for none. Allocates only when slotOfRegion has to grow.
void trackWindows(WindowSlots& slots, const std::vector<WindowRegion>& regions,
                  const std::vector<int32_t>& kept, double changeFraction, bool resetIds,
                  uint64_t frameId, const TrackContext& context, std::vector<int8_t>& slotOfRegion);

} // namespace panefill

// One analysis step of the window finder: extraction, tracking and the label grid.
#pragma once

#include "coverage_grid.h"
#include "grid_geometry.h"
#include "label_regions.h"
#include "quad_fit.h"
#include "region_measure.h"
#include "window_region.h"
#include "window_track.h"

#include <cstdint>
#include <vector>

namespace panefill {

// The parameters the finder reads, taken by the effect from its parameter values each call.
struct WindowSettings {
    float minArea = 0.004f;     // "Min Area": share of the grid's cells a window needs at least
    bool edgeWindows = false;   // "Edge Windows": regions touching the border may be windows
    bool followRotation = true; // "Follow Rotation"
    bool follow3D = true;       // "3D Follow"; in effect only together with followRotation
    float stability = 0.5f;     // "Stability": 0 takes every measurement as it is, 1 smooths most
};

// Finds the see-through windows of the frame clip in each collected coverage read-back and
// follows up to twelve of them in numbered slots. Owns all working storage, which grows to the
// largest grid seen and is reused: after warm-up an unchanged grid allocates nothing.
// Thread-safety: none; one instance per effect, used on the render thread only.
class WindowFinder {
public:
    // One collected read-back of analysis frameId: unless grid and settings equal those of the
    // previous extraction, finds and measures the regions (with perspective corners when 3D follow
    // is in effect); then tracks (resetIds: the "Reset IDs" trigger, already taken by the caller)
    // and fills labels(). grid.bytes must hold grid.width × grid.height bytes, both at least 1;
    // outW and outH (the output the grid was made for) must be positive. A grid of other
    // dimensions than the previous one resets first, as reset() does.
    void update(const CoverageGrid& grid, int outW, int outH, const WindowSettings& settings,
                bool resetIds, uint64_t frameId);

    // For a re-created grid: empties all slots and every working list, so the next update
    // extracts afresh and reports a change fraction of 0. Keeps the storage for reuse.
    void reset();

    // The twelve slots; the compositing pass reads them after update.
    const WindowSlots& slots() const { return slots_; }
    WindowSlots& slots() { return slots_; }
    // Window number 1..12 per cell (0 none), same indexing as the CoverageGrid.
    const LabelGrid& labels() const { return labelBytes_; }

    // Results of the latest extraction, kept as they are when an update skips it.
    const std::vector<WindowRegion>& regions() const { return regions_; }
    const std::vector<int32_t>& keptRegions() const { return keptRegions_; }
    const std::vector<int32_t>& cellRegion() const { return cellRegion_; }
    // Share of cells whose window state changed in the latest update (0 when skipped).
    double changeFraction() const { return changeFraction_; }
    // Per region of regions(): the slot 0..11 holding it after the latest update, -1 for none.
    const std::vector<int8_t>& slotOfRegion() const { return slotOfRegion_; }

private:
    // Extraction, skipped (keeping every result) when grid and settings equal the previous ones.
    void extract(const CoverageGrid& grid, const GridGeometry& geometry, float minArea,
                 bool edgeWindows, bool follow3D);
    void writeLabels();

    std::vector<uint8_t> lastCoverage_;
    std::vector<uint8_t> lastMask_;
    float lastSettings_[3] = {0, 0, 0};
    int lastGridW_ = 0;
    int lastGridH_ = 0;
    double changeFraction_ = 0;
    std::vector<int32_t> cellRegion_;
    std::vector<int32_t> ringMark_;
    int32_t nextMark_ = 0;
    std::vector<WindowRegion> regions_;
    std::vector<int32_t> keptRegions_;
    LabelScratch labelScratch_;
    MeasureScratch measureScratch_;
    QuadScratch quadScratch_;
    std::vector<int8_t> slotOfRegion_;
    LabelGrid labelBytes_;
    WindowSlots slots_;
};

} // namespace panefill

/*
 * Runs one analysis of the window finder. update resets on a grid size change. extract turns the
 * coverage bytes into a window mask, then labels and selects regions and measures each kept one.
 * trackWindows matches the kept regions to the slots, and writeLabels paints the cells of each
 * slot-held region with its window number. Extraction results persist, so a skipped extraction
 * hands the tracker the previous regions again.
 */
#include "window_finder.h"

#include "cell_runs.h"
#include "window_mask.h"
#include "window_tracker.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace panefill {

void WindowFinder::update(const CoverageGrid& grid, int outW, int outH,
                          const WindowSettings& settings, bool resetIds, uint64_t frameId) {
    // A new size makes every cached buffer stale. After reset, the empty lastMask_ makes
    // updateWindowMask resize and report a change of 0, and the empty lastCoverage_ forces an
    // extraction.
    if (grid.width != lastGridW_ || grid.height != lastGridH_) {
        reset();
        lastGridW_ = grid.width;
        lastGridH_ = grid.height;
    }
    const GridGeometry geometry = GridGeometry::of(grid.width, grid.height, outW, outH);
    const bool follow3D = settings.followRotation && settings.follow3D;
    extract(grid, geometry, settings.minArea, settings.edgeWindows, follow3D);
    const TrackContext context =
        trackContext(settings.stability, follow3D, geometry.cellW, geometry.cellH);
    trackWindows(slots_, regions_, keptRegions_, changeFraction_, resetIds, frameId, context,
                 slotOfRegion_);
    writeLabels();
}

void WindowFinder::reset() {
    lastCoverage_.clear();
    lastMask_.clear();
    cellRegion_.clear();
    clearRegions(regions_, labelScratch_);
    keptRegions_.clear();
    slotOfRegion_.clear();
    changeFraction_ = 0;
    for (WindowTrack& slot : slots_)
        slot = WindowTrack{};
}

void WindowFinder::extract(const CoverageGrid& grid, const GridGeometry& geometry, float minArea,
                           bool edgeWindows, bool follow3D) {
    // The three settings are packed as floats so that one comparison with lastSettings_ decides
    // the skip. The first call, and the first after reset, never skips because lastCoverage_ is
    // then empty.
    const float settings[3] = {minArea, edgeWindows ? 1.0f : 0.0f, follow3D ? 1.0f : 0.0f};
    // Zeroed before the skip test, so a skipped extraction reports no change to the tracker.
    changeFraction_ = 0;
    const bool sameGrid = grid.bytes.size() == lastCoverage_.size() &&
                          std::equal(grid.bytes.begin(), grid.bytes.end(), lastCoverage_.begin());
    if (sameGrid && std::equal(settings, settings + 3, lastSettings_)) return;
    std::copy(settings, settings + 3, lastSettings_);
    lastCoverage_.assign(grid.bytes.begin(), grid.bytes.end());

    changeFraction_ = updateWindowMask(grid, lastMask_);
    labelRegions(lastMask_, geometry.gridW, geometry.gridH, cellRegion_, regions_, labelScratch_);
    selectRegions(regions_, geometry.cells(), minArea, edgeWindows, keptRegions_);
    if (ringMark_.size() != size_t(geometry.cells())) ringMark_.assign(geometry.cells(), -1);
    for (const int32_t r : keptRegions_) {
        // A fresh mark per measured region spares clearing the marks of the whole grid.
        if (nextMark_ == INT32_MAX) {
            // Every mark returns to -1 and numbering restarts at 0, so no entry left from before
            // the wrap holds a number handed out after it.
            std::fill(ringMark_.begin(), ringMark_.end(), -1);
            nextMark_ = 0;
        }
        WindowRegion& region = regions_[r];
        measureRegion(region, nextMark_++, grid, geometry, cellRegion_, ringMark_, measureScratch_);
        if (follow3D)
            findQuad(region, r, measureScratch_.cells.border, grid, geometry, cellRegion_,
                     quadScratch_);
        else
            region.hasQuad = false;
    }
}

void WindowFinder::writeLabels() {
    // Cells of no region, or of a region without a slot, stay 0. Slot k is written as k + 1.
    labelBytes_.assign(cellRegion_.size(), 0);
    // Only regions holding a slot are labelled; walking their runs is cheaper than the grid.
    for (int k = 0; k < kWindowSlots; ++k) {
        const int32_t r = slots_[k].active ? slots_[k].region : -1;
        if (r < 0) continue;
        forEachCellRun(regions_[r].cells, lastGridW_, [&](int row, int firstCol, int lastCol, int) {
            std::memset(labelBytes_.data() + size_t(row) * lastGridW_ + firstCol, k + 1,
                        size_t(lastCol - firstCol + 1));
        });
    }
}

} // namespace panefill

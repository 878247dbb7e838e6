/*
 * Registers the blend mode's host parameters and creates its instances. The constructor adds the
 * parameters group by group in exactly the order of Param, then one block of FrameParam per window
 * slot, so each host index matches its enum. Option lists come from the label arrays of
 * option_codes.h, so an option's code is its label's index.
 */
#include "pane_fill.h"

#include "option_codes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace panefill {

namespace {

// Copies the N labels, in order, into strings.
template <size_t N>
std::vector<std::string> labels(const char* const (&list)[N]) {
    return std::vector<std::string>(list, list + N);
}

} // namespace

// Registers in the order of Param and FrameParam, which name the indexes this hands out.
PaneFill::PaneFill() {
    setMinInputs(2);
    setMaxInputs(2);

    addStandard("Opacity", 1.0f, 0.0f, 1.0f);

    currentGroup = "Detect";
    addOption("Window From", labels(kWindowFromLabels), kWindowFromAlpha);
    addStandard("Threshold", 0.5f, 0.02f, 0.98f);
    addStandard("Min Area", 0.004f, 0.0f, 0.2f);
    addBool("High Detail", false);
    addStandard("Stability", 0.5f, 0.0f, 1.0f);
    addBool("Follow Rotation", true);
    addBool("3D Follow", true);
    addBool("Edge Windows", false);
    addEvent("Reset IDs");
    addBool("Show Numbers", false);

    currentGroup = "Video";
    addOption("Fit", labels(kFitLabels), kFitCover);
    addOption("Mapping", labels(kMappingLabels), kMappingEachWindow);
    addOption("Outside", labels(kOutsideLabels), kOutsideTransparent);
    addStandard("All Scale", 1.0f, 0.1f, 4.0f);
    addInteger("Split Columns", 4, 1, 6);
    addInteger("Split Rows", 3, 1, 6);

    // Window n (slot n - 1) takes four indexes starting at kFirstFrameParam, which is 17. For
    // example, "Frame 2 X" lands at 17 + 1 × 4 + 1 = 22, which is what frameParam(1, kFrameX)
    // returns.
    for (int n = 1; n <= kWindowSlots; ++n) {
        currentGroup = "Frame " + std::to_string(n);
        const std::string prefix = currentGroup;
        addStandard((prefix + " Scale").c_str(), 1.0f, 0.1f, 4.0f);
        addStandard((prefix + " X").c_str(), 0.0f, -1.0f, 1.0f);
        addStandard((prefix + " Y").c_str(), 0.0f, -1.0f, 1.0f);
        addInteger((prefix + " Source").c_str(), 0, 0, 36);
    }
    currentGroup.clear();
}

CFFGLPlugin* PaneFill::create() {
    return new PaneFill();
}

} // namespace panefill

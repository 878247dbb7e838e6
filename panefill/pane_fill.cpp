#include "pane_fill.h"

#include <string>

namespace panefill {

PaneFill::PaneFill() {
    setMinInputs(2);
    setMaxInputs(2);

    pOpacity = addStandard("Opacity", 1.0f, 0.0f, 1.0f);

    currentGroup = "Detect";
    pWindowFrom = addOption("Window From", {"Alpha", "Black", "White", "Green"}, 0);
    pThreshold = addStandard("Threshold", 0.5f, 0.02f, 0.98f);
    pMinArea = addStandard("Min Area", 0.004f, 0.0f, 0.2f);
    pHighDetail = addBool("High Detail", false);
    pStability = addStandard("Stability", 0.5f, 0.0f, 1.0f);
    pFollowRotation = addBool("Follow Rotation", true);
    pFollow3D = addBool("3D Follow", true);
    pEdgeWindows = addBool("Edge Windows", false);
    pResetIds = addEvent("Reset IDs");
    pShowNumbers = addBool("Show Numbers", false);

    currentGroup = "Video";
    pFit = addOption("Fit", {"Cover", "Contain", "Stretch"}, 0);
    pMapping = addOption("Mapping", {"Each Window", "Across Frame", "Split Source"}, 0);
    pOutside = addOption("Outside", {"Transparent", "Video Below", "Black"}, 0);
    pAllScale = addStandard("All Scale", 1.0f, 0.1f, 4.0f);
    pSplitColumns = addInteger("Split Columns", 4, 1, 6);
    pSplitRows = addInteger("Split Rows", 3, 1, 6);

    for (int n = 1; n <= 12; ++n) {
        currentGroup = "Frame " + std::to_string(n);
        const std::string prefix = currentGroup;
        pFrameScale[n - 1] = addStandard((prefix + " Scale").c_str(), 1.0f, 0.1f, 4.0f);
        pFrameX[n - 1] = addStandard((prefix + " X").c_str(), 0.0f, -1.0f, 1.0f);
        pFrameY[n - 1] = addStandard((prefix + " Y").c_str(), 0.0f, -1.0f, 1.0f);
        pFrameSource[n - 1] = addInteger((prefix + " Source").c_str(), 0, 0, 36);
    }
    currentGroup.clear();
}

CFFGLPlugin* PaneFill::create() {
    return new PaneFill();
}

} // namespace panefill

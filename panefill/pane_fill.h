#pragma once

#include "base/base.h"

#include <array>

namespace panefill {

// The window-fill blend mode: input 0 is the video of the layers below, input 1 the frame clip
// with see-through windows; the video is fitted into every window of the frame clip.
class PaneFill : public qx::Base {
public:
    PaneFill();

    static CFFGLPlugin* create();

protected:
    bool initEffectGL() override;
    void releaseEffectGL() override;
    void renderEffect(const ffgl::ProcessOpenGLStruct& record) override;
    int requiredInputs() const override { return 2; }

    // Host parameter indices, as registration returned them.
    int pOpacity, pWindowFrom, pThreshold, pMinArea, pHighDetail, pStability, pFollowRotation,
        pFollow3D, pEdgeWindows, pResetIds, pShowNumbers, pFit, pMapping, pOutside, pAllScale,
        pSplitColumns, pSplitRows;
    std::array<int, 12> pFrameScale, pFrameX, pFrameY, pFrameSource;
};

} // namespace panefill

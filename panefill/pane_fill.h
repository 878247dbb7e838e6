#pragma once

#include "analysis_variants.h"
#include "appearing_pass.h"
#include "base/base.h"
#include "compositing_pass.h"
#include "coverage_history.h"
#include "coverage_readback.h"
#include "gl/program.h"
#include "gl/texture.h"
#include "gl/uniform_buffer.h"
#include "mix_variants.h"
#include "motion_pass.h"
#include "windows/analysis_grid.h"
#include "windows/window_finder.h"

#include <cstdint>

namespace panefill {

// The window-fill blend mode: input 0 is the video of the layers below, input 1 the frame clip
// with see-through windows; the video is fitted into every window of the frame clip.
//
// Every frame measures the frame clip's windows on the GPU, reads the measurement back without
// waiting (a ring of three fenced buffers), finds and tracks the windows whenever a read-back has
// completed, measures on the GPU how each tracked window moved since the analysis its track was
// made from, and composites the windows where this frame shows them. Render hooks on the host's
// render thread only.
class PaneFill : public qx::Base {
public:
    // Host parameter indexes, in the order the constructor registers the parameters. The
    // parameters of window slot s (0..kWindowSlots - 1) follow at frameParam(s, ...).
    enum Param : int {
        kOpacity,
        kWindowFrom,
        kThreshold,
        kMinArea,
        kHighDetail,
        kStability,
        kFollowRotation,
        kFollow3D,
        kEdgeWindows,
        kResetIds,
        kShowNumbers,
        kFit,
        kMapping,
        kOutside,
        kAllScale,
        kSplitColumns,
        kSplitRows,
        kFirstFrameParam
    };
    // "Frame N Scale", "Frame N X", "Frame N Y" and "Frame N Source" for window N = slot + 1.
    enum FrameParam : int { kFrameScale, kFrameX, kFrameY, kFrameSource, kFrameParams };
    static constexpr int frameParam(int slot, FrameParam which) {
        return kFirstFrameParam + slot * kFrameParams + which;
    }

    PaneFill();

    static CFFGLPlugin* create();

    // Narrow views for tests and tools; none of them touches GL.
    const AnalysisGrid& analysisGrid() const { return grid_; }
    const CoverageGrid& coverage() const { return coverage_; }
    const WindowSlots& windowSlots() const { return finder_.slots(); }
    const LabelGrid& windowLabels() const { return finder_.labels(); }
    // Frame number of the newest read-back handed to the window finder, or of the last reset.
    uint64_t lastConsumedFrame() const { return readback_.lastConsumed(); }
    // The number the next rendered frame carries; 1 before the first.
    uint64_t frameCounter() const { return frameCounter_; }
    // Replaces how the read-back fences are polled (null: ask GL). Borrowed; render thread only.
    void setFencePoll(FencePoll* poll) { readback_.setFencePoll(poll); }

protected:
    bool initEffectGL() override;
    void releaseEffectGL() override;
    void renderEffect(const ffgl::ProcessOpenGLStruct& record) override;
    int requiredInputs() const override { return 2; }

    // Extraction, tracking and the label upload for the read-back of frame frameId.
    void updateWindows(uint64_t frameId);

private:
    // Builds the programs and GL objects of initEffectGL; whether the programs it needs built.
    bool initPrograms();
    void resetAnalysis(const AnalysisGrid& grid);
    CompositingParams compositingParams() const;
    // Where the windows of a frame come from: the tracks as of their analyses, the plan of their
    // motion, whether the motion pass drew them, and whether its target holds the windows drawn
    // (drawn or held there), which the appearing pass starts from.
    struct Placement {
        SlotUniforms analysed;
        MotionPlan plan;
        bool moved = false;
        bool held = false;
    };
    // Fills windows_ with the windows this frame draws: extrapolated is where the tracks' rates
    // put them, corrected by the motion pass, and found afresh where the layout changed, when
    // this frame's analysis is in now.
    Placement placeWindows(const CompositingParams& params, const qx::RenderTarget* now,
                           const SlotUniforms& extrapolated);
    // Draws the appearing pass, from the motion pass's windows, into freshWindows_; whether it
    // drew.
    bool findAppearing(const CompositingParams& params, const qx::RenderTarget* now,
                       const Placement& placed, const MotionGrid& grid);
    MotionGrid motionGrid() const;
    // Draws the appearing pass's programs once at instantiation; whether it could.
    bool primeAppearing();
    WindowSettings windowSettings() const;

    qx::Program analyzeProgram_;
    AnalysisVariants analyzeVariants_;
    qx::Program mixProgram_;
    // The general compositing program drawn over windows that moved beyond the split draw's plan.
    qx::Program catchUpProgram_;
    MixVariants mixVariants_;
    CoverageHistory history_;
    MotionPass motion_;
    AppearingPass appearing_;
    bool appearingBuilt_ = false;
    qx::UniformBuffer windows_;
    // The windows of a frame that found them afresh, read only by draws on the appearing pass's
    // query.
    qx::UniformBuffer freshWindows_;
    qx::Texture labelTexture_;
    CoverageReadback readback_;
    AnalysisGrid grid_;
    CoverageGrid coverage_;
    WindowFinder finder_;
    uint64_t frameCounter_ = 1;
    // The frame whose analysis the finder took last; 0 for none since the last reset.
    uint64_t tracksFrom_ = 0;
    // The regions of that analysis that no window holds.
    UntrackedBoxes untracked_;
};

} // namespace panefill

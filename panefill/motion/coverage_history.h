// The analyses of the last few frames, each kept in a target of its own, so that a frame can be
// compared with the analysis its windows' tracks were made from.
#pragma once

#include "gl/render_target.h"

#include <array>
#include <cstdint>

namespace panefill {

// Render thread only. Ownership: owns its targets; released only by release().
class CoverageHistory {
public:
    // Read-backs are collected a frame or two after they are issued, and a track is made from
    // the newest collected; four frames hold that with one to spare.
    static constexpr int kFrames = 4;

    // The target the analysis of frame `frame` is drawn into, gridW × gridH RGBA8: the slot of the
    // oldest frame held, now taken for this one. Null, and no frame held there, when the target
    // cannot be completed.
    const qx::RenderTarget* take(uint64_t frame, int gridW, int gridH);

    // The analysis of frame `frame`, or null when it is no longer (or never was) held.
    const qx::RenderTarget* of(uint64_t frame) const;

    // Holds no frame any more; the targets stay for reuse.
    void forget();
    void release();

private:
    std::array<qx::RenderTarget, kFrames> targets_;
    std::array<uint64_t, kFrames> frames_{};
};

} // namespace panefill

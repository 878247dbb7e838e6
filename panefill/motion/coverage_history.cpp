/*
 * A ring of kFrames targets indexed by frame modulo kFrames, with frames_ recording which frame
 * each holds; 0 marks an empty slot, so frame 0 is never found.
 */
#include "coverage_history.h"

namespace panefill {

const qx::RenderTarget* CoverageHistory::take(uint64_t frame, int gridW, int gridH) {
    const size_t i = size_t(frame % kFrames);
    // Cleared first so a failed ensure leaves no stale frame held.
    frames_[i] = 0;
    if (!targets_[i].ensure(gridW, gridH, GL_RGBA8, false)) return nullptr;
    frames_[i] = frame;
    return &targets_[i];
}

const qx::RenderTarget* CoverageHistory::of(uint64_t frame) const {
    const size_t i = size_t(frame % kFrames);
    return frame != 0 && frames_[i] == frame ? &targets_[i] : nullptr;
}

void CoverageHistory::forget() {
    frames_.fill(0);
}

void CoverageHistory::release() {
    for (qx::RenderTarget& target : targets_)
        target.release();
    forget();
}

} // namespace panefill

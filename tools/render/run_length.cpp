/*
 * Derives a run's frame rate and frame counts from the options and the SourceInfo of both inputs.
 * outputFps picks the rate and frameAt maps seconds to a frame index at that rate. frameLimit
 * gives the cap set by the options and by still inputs. expectedFrames combines that cap with the
 * inputs' durations for the progress line.
 */
#include "run_length.h"

#include <algorithm>
#include <cmath>

namespace qxrender {
namespace {

constexpr int kDefaultStillFrames = 120;
// Two stills render one frame unless asked for more: the pre-roll has settled the windows.
constexpr int kSettleFrames = 1;

} // namespace

double outputFps(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip) {
    // Order: --fps, then the clip's rate, then the below's, then kDefaultFps; a still or a rate of
    // 0 is passed over.
    if (o.fps > 0) return o.fps;
    if (!clip.still && clip.fps > 0) return clip.fps;
    if (!below.still && below.fps > 0) return below.fps;
    return kDefaultFps;
}

int frameAt(double t, double fps) {
    // The 1e-6 keeps a product that rounding left just under a whole number, such as 2.9999999, on
    // frame 3.
    return static_cast<int>(std::floor(t * fps + 1e-6));
}

int frameLimit(const RenderOptions& o, bool stills, bool stillOutputsOnly, double fps) {
    // --frames wins. Otherwise two stills render 1 frame when only stills are written and 120 when
    // not, and inputs with video give 0, which leaves the length to them.
    int limit = o.frames > 0 ? o.frames
                : stills     ? (stillOutputsOnly ? kSettleFrames : kDefaultStillFrames)
                             : 0;
    if (stillOutputsOnly && o.at >= 0) {
        // With --at 2 at 30 fps the frame is 60, so 61 frames are rendered; this cap is lowered
        // to, never raised above, any limit set earlier.
        const int atLimit = frameAt(o.at, fps) + 1;
        limit = limit > 0 ? std::min(limit, atLimit) : atLimit;
    }
    return limit;
}

int expectedFrames(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip,
                   double fps, bool stillOutputsOnly) {
    const bool stills = below.still && clip.still;
    const int limit = frameLimit(o, stills, stillOutputsOnly, fps);
    if (stills) return limit;
    // The longer video's duration, with stills counting 0. For 10 s at 30 fps the estimate is 300,
    // and a --frames 100 limit gives 100.
    const double seconds =
        std::max(below.still ? 0 : below.duration, clip.still ? 0 : clip.duration);
    const int estimate = static_cast<int>(std::lround(seconds * fps));
    return limit > 0 && (estimate == 0 || limit < estimate) ? limit : estimate;
}

} // namespace qxrender

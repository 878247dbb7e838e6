// Each output frame drawn by the module's instance: the input pictures uploaded when they
// change, the instance run at the frame's time and its result read back. The windows of the
// first frame, and of the first after the clip starts over, are settled before it is drawn.
#pragma once

#include "console.h"
#include "inputs/input_track.h"
#include "instance.h"
#include "picture.h"
#include "picture_gl.h"
#include "run_failure.h"

#include <cstdint>

namespace qxrender {

// Seconds of the render thread spent drawing, for the closing line.
struct DrawTiming {
    double preRoll = 0;
    int preRollFrames = 0;
    double upload = 0;
    double process = 0;
    double readBack = 0;
};

// Thread-safety: none; the thread on which the GL context is current.
class FrameDrawer {
public:
    FrameDrawer(qxhost::Instance& instance, bool deep, Console& console)
        : instance_(instance), deep_(deep), console_(console) {}
    ~FrameDrawer();
    FrameDrawer(const FrameDrawer&) = delete;
    FrameDrawer& operator=(const FrameDrawer&) = delete;

    // The module's output for frame at t over below's and clip's current pictures.
    bool draw(int frame, double t, const InputTrack& below, const InputTrack& clip, Picture* result,
              RunFailure* failure);
    const DrawTiming& timing() const { return timing_; }

private:
    bool upload(const InputTrack& below, const InputTrack& clip, RunFailure* failure);
    bool preRoll(double t, Picture* settledOutput, RunFailure* failure);
    void warnUnsettled(int frames);

    qxhost::Instance& instance_;
    const bool deep_;
    Console& console_;
    PictureTexture belowTexture_, clipTexture_;
    uint64_t belowVersion_ = 0, clipVersion_ = 0; // of the pictures last uploaded
    int clipPass_ = 0;                            // the clip's pass the last frame showed
    bool preRollWarned_ = false;
    DrawTiming timing_;
};

} // namespace qxrender

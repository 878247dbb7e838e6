#include "frame_drawer.h"

#include "stopwatch.h"

#include <string>
#include <utility>

namespace qxrender {
namespace {

// The pre-roll gives up after this many frames: windows that still move with the inputs held
// are the clip's own doing (a key threshold on noise, say), and the output goes on.
constexpr int kMaxPreRollFrames = 24;
// The analysis lands at most two frames after its picture, so three equal outputs have seen one.
constexpr int kUnchangedFrames = 3;

} // namespace

FrameDrawer::~FrameDrawer() {
    belowTexture_.release();
    clipTexture_.release();
}

bool FrameDrawer::draw(int frame, double t, const InputTrack& below, const InputTrack& clip,
                       Picture* result, RunFailure* failure) {
    if (!upload(below, clip, failure)) return false;
    if (frame == 0 || clip.pass() != clipPass_) {
        clipPass_ = clip.pass();
        return preRoll(t, result, failure);
    }
    const Stopwatch processing;
    std::string error;
    instance_.setTime(t);
    if (!instance_.process({&belowTexture_.input(), &clipTexture_.input()}, &error)) {
        return failure->set(kExitModule, "frame " + std::to_string(frame + 1) + ": " + error);
    }
    timing_.process += processing.seconds();
    const Stopwatch reading;
    readPicture(instance_.target(), deep_, result);
    timing_.readBack += reading.seconds();
    return true;
}

bool FrameDrawer::upload(const InputTrack& below, const InputTrack& clip, RunFailure* failure) {
    const Stopwatch uploading;
    std::string error;
    if (below.version() != belowVersion_) {
        if (!belowTexture_.upload(below.picture(), &error)) return failure->set(kExitModule, error);
        belowVersion_ = below.version();
    }
    if (clip.version() != clipVersion_) {
        if (!clipTexture_.upload(clip.picture(), &error)) return failure->set(kExitModule, error);
        clipVersion_ = clip.version();
    }
    timing_.upload += uploading.seconds();
    return true;
}

// The module's analysis lands up to two frames after the picture it measures. With the inputs
// and the clock held, the output changes when an analysis lands and then stays, or, when no
// window is found, stays the same over three frames; two equal outputs after a change mean
// the tracker has nothing left to smooth.
bool FrameDrawer::preRoll(double t, Picture* settledOutput, RunFailure* failure) {
    const Stopwatch rolling;
    Picture previous;
    Picture& current = *settledOutput;
    bool settled = false;
    bool changed = false;
    int frames = 0;
    std::string error;
    while (!settled && frames < kMaxPreRollFrames) {
        instance_.setTime(t);
        if (!instance_.process({&belowTexture_.input(), &clipTexture_.input()}, &error)) {
            return failure->set(kExitModule, "before the first frame: " + error);
        }
        std::swap(previous, current);
        readPicture(instance_.target(), deep_, &current);
        ++frames;
        if (frames > 1) {
            const bool same = current.rgba == previous.rgba;
            settled = same && (changed || frames >= kUnchangedFrames);
            changed = changed || !same;
        }
    }
    timing_.preRollFrames += frames;
    timing_.preRoll += rolling.seconds();
    if (!settled) warnUnsettled(frames);
    return true;
}

void FrameDrawer::warnUnsettled(int frames) {
    if (preRollWarned_) return;
    preRollWarned_ = true;
    console_.warning("the windows did not settle within " + std::to_string(frames) +
                     " frames of the inputs held still; the first frames may show them moving");
}

} // namespace qxrender

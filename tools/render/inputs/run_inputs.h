// The two inputs of a run, the layers below and the frame clip: opened from files or the demo,
// told to the person, and played over the output's time on their decoding threads.
#pragma once

#include "console.h"
#include "input_track.h"
#include "picture_source.h"
#include "render_options.h"
#include "run_failure.h"

#include <memory>
#include <string>

namespace qxrender {

// Thread-safety: none; the render thread's.
class RunInputs {
public:
    RunInputs(const RenderOptions& options, Console& console);

    // Opens both inputs; their info is known from then on.
    bool open(RunFailure* failure);
    const SourceInfo& belowInfo() const { return below_.info; }
    const SourceInfo& clipInfo() const { return clip_.info; }
    // Tells what each input's pictures go through on their way to width × height.
    void noteConditioning(int width, int height);

    // Starts decoding at width × height and fps: the video below fitted as asked, the clip
    // whole, its bars white where black marks windows (whiteBars).
    void start(int width, int height, double fps, bool deep, bool whiteBars);
    // Makes both pictures the ones shown at t seconds.
    bool advance(double t, RunFailure* failure);
    const InputTrack& below() const { return *below_.track; }
    const InputTrack& clip() const { return *clip_.track; }
    // Both inputs are single pictures.
    bool stills() const { return below_.track->still() && clip_.track->still(); }
    // Moving inputs have both ended, and t is past the longer one's length.
    bool pastTheEnd(double t) const;
    // Warns of an input cut short of the length its file states.
    void noteShortInputs(double fps);
    // CPU seconds each decoding thread spent.
    double belowBusySeconds() const { return below_.track->busySeconds(); }
    double clipBusySeconds() const { return clip_.track->busySeconds(); }

private:
    struct Input {
        const char* option;
        std::string path; // empty: the demo's
        std::unique_ptr<PictureSource> source;
        SourceInfo info;
        std::unique_ptr<InputTrack> track;
    };
    bool open(Input& input, RunFailure* failure);
    void noteConditioning(const Input& input, LayerFit fit, int width, int height);
    void noteShortInput(const Input& input, double fps);

    const RenderOptions& o_;
    Console& console_;
    Input below_, clip_;
};

} // namespace qxrender

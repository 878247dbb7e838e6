// The render's eye on the frame clip's windows: for --explain, the clip followed up to the frame
// it shows and the picture and table written at the end; for an ordinary run, a note of the
// first window left empty for a reason the picture does not show.
#pragma once

#include "console.h"
#include "inputs/input_track.h"
#include "render_options.h"
#include "run_failure.h"
#include "window_explainer.h"

#include <cstdint>

namespace qxrender {

// Thread-safety: none; the render thread's.
class WindowWatch {
public:
    WindowWatch(const FindingSettings& settings, int width, int height, double fps,
                const RenderOptions& options, Console& console);

    // Window finding redone on the clip the module was given at frame, t seconds.
    void look(int frame, double t, const InputTrack& clip);
    // Writes --explain's picture and prints its table; nothing without --explain.
    bool writeExplanation(RunFailure* failure);

private:
    bool due(int frame, uint64_t clipVersion) const;

    WindowExplainer explainer_;
    const int width_, height_;
    const double fps_;
    const RenderOptions& o_;
    Console& console_;
    uint64_t lookedVersion_ = 0; // of the clip picture last looked at
    int lookedFrame_ = -1;
    bool missNoted_ = false;
    Picture explainedClip_;
    double explainedAt_ = 0;
};

} // namespace qxrender

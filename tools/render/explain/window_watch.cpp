/*
 * Decides when the render looks at the frame clip's windows and what it does with the result. look
 * is called per frame. due lets --explain look at every frame up to the requested one, and lets an
 * ordinary run look at a new clip version at most once a second until one note has been printed.
 * For --explain the last clip looked at is kept, and writeExplanation, called at the end, draws it
 * with the verdicts, writes it as a still and prints the table.
 */
#include "window_watch.h"

#include "explain_picture.h"
#include "explain_report.h"
#include "outputs/media_writer.h"
#include "run_length.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qxrender {

WindowWatch::WindowWatch(const FindingSettings& settings, int width, int height, double fps,
                         const RenderOptions& options, Console& console)
    : explainer_(settings, width, height), width_(width), height_(height), fps_(fps), o_(options),
      console_(console) {}

// --explain follows the windows at every frame up to the one it shows, so that their numbers are
// the module's. An ordinary run looks at a changed clip at most once a second.
bool WindowWatch::due(int frame, uint64_t clipVersion) const {
    // With o_.at below 0 every frame is looked at, so the explanation reflects the last one.
    if (!o_.explain.empty()) return o_.at < 0 || frame <= frameAt(o_.at, fps_);
    // Once a note is printed the ordinary run stops looking; frame - lookedFrame_ >= fps_ is one
    // second of frames, so at 25 fps looks fall at frames 0, 25, 50 at the earliest.
    return !missNoted_ && clipVersion != lookedVersion_ &&
           (lookedFrame_ < 0 || frame - lookedFrame_ >= fps_);
}

void WindowWatch::look(int frame, double t, const InputTrack& clip) {
    if (!due(frame, clip.version())) return;
    explainer_.look(clip.picture(), uint64_t(frame));
    explainedAt_ = t;
    if (!o_.explain.empty()) {
        // The picture is copied only when its version changed since the last look.
        if (clip.version() != lookedVersion_) explainedClip_ = clip.picture();
    } else {
        const std::string note =
            emptyWindowsNote(explainer_.verdicts(), explainer_.settings().windows, t);
        // Only the first note is printed, since due refuses further looks once missNoted_ is set.
        missNoted_ = !note.empty();
        if (missNoted_) console_.note(note);
    }
    lookedVersion_ = clip.version();
    lookedFrame_ = frame;
}

bool WindowWatch::writeExplanation(RunFailure* failure) {
    // A width of 0 means no frame was looked at, so there is nothing to draw.
    if (o_.explain.empty() || explainedClip_.width == 0) return true;
    const std::vector<RegionVerdict> regions = explainer_.verdicts();
    std::string error;
    // Label height is 1/40 of the picture's height but at least 12; without a painter the picture
    // is still drawn, unlabelled.
    std::unique_ptr<LabelPainter> labels = LabelPainter::create(std::max(12, height_ / 40), &error);
    if (!labels) console_.warning(error + "; the explanation's regions stay unnamed");
    Picture picture;
    drawExplanation(explainedClip_, regions, explainer_.cellRegion(), explainer_.geometry(),
                    labels.get(), &picture);
    auto writer = MediaWriter::create(o_.explain, OutputKind::Still, width_, height_, fps_, &error);
    // finish runs only after a successful write; any failure ends the run with kExitOutput.
    if (!writer || !writer->write(picture, &error) || !writer->finish(&error))
        return failure->set(kExitOutput, "--explain " + error);
    const FindingSettings& settings = explainer_.settings();
    // The table goes to stdout only after the still has been written.
    std::fputs(explainTable(regions, settings.windows, settings.highDetail, explainedAt_,
                            explainer_.geometry())
                   .c_str(),
               stdout);
    console_.note("wrote " + o_.explain + " (why each region is or is not a window)");
    return true;
}

} // namespace qxrender

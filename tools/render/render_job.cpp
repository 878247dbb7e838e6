/*
 * Runs one render from options to exit code. run loads the module session and answers version and
 * parameter-listing requests on their own. Otherwise it goes through prepare, renderFrames and
 * finishOutputs in that order. prepare resolves settings, output paths and inputs, derives rate,
 * depth and size from both sources, starts the session and creates the writers. renderFrames then
 * draws frame after frame on this thread, pulling pictures from the inputs and handing each result
 * to the OutputStage. Whichever step fails fills failure_, whose message run prints and whose code
 * it returns.
 */
#include "render_job.h"

#include "drawing/frame_drawer.h"
#include "drawing/label_painter.h"
#include "explain/window_watch.h"
#include "inputs/run_inputs.h"
#include "module_session.h"
#include "outputs/output_choices.h"
#include "outputs/output_stage.h"
#include "outputs/side_by_side.h"
#include "run_length.h"
#include "size_text.h"
#include "stopwatch.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qxrender {
namespace {

// One run: everything is decided before the first frame, then the frames are drawn on this
// thread while the inputs decode and the outputs encode on theirs.
class Job {
public:
    // Keeps options and console by reference, so both must outlive the Job; session_ and inputs_
    // get them at construction.
    Job(const RenderOptions& options, Console& console)
        : o_(options), console_(console), session_(options, console), inputs_(options, console) {}
    int run();

private:
    bool prepare();
    bool createOutputs();
    bool renderFrames();
    bool finished(int frame, double t) const;
    bool finishOutputs(bool rendered);
    void reportRun(double seconds);

    const RenderOptions& o_;
    Console& console_;
    // Filled by the step that fails; run prints its message and returns its code.
    RunFailure failure_;
    ModuleSession session_;
    RunInputs inputs_;
    std::vector<std::string> outputPaths_;
    // The size of the module's pictures; createOutputs triples the width for side-by-side writers.
    int width_ = 0, height_ = 0;
    double fps_ = kDefaultFps;
    bool deep_ = false; // 16 bits a channel through the module
    // Set while createOutputs walks the paths, and true only when every output is a still;
    // frameLimit and expectedFrames read it during rendering.
    bool stillOutputsOnly_ = true;
    std::unique_ptr<OutputStage> outputs_;
    std::unique_ptr<LabelPainter> labels_;
    // Reused by the composer for every side-by-side picture.
    Picture sideBySide_;
    std::unique_ptr<WindowWatch> watch_;
    int frames_ = 0;
    // Seconds this thread spent blocked on the inputs and on the output stage, summed over all
    // frames for reportRun.
    double waitInput_ = 0, waitOutput_ = 0;
    DrawTiming drawing_;
};

bool Job::prepare() {
    // The && chain stops at the first failure, so the inputs are opened only after settings and
    // output paths are settled.
    bool ok = session_.resolveSettings(&failure_) &&
              chooseOutputPaths(o_, &outputPaths_, &failure_) && inputs_.open(&failure_);
    if (!ok) return false;
    const SourceInfo& below = inputs_.belowInfo();
    const SourceInfo& clip = inputs_.clipInfo();
    // Rate, depth and size all depend on both sources' info, which inputs_.open has just read.
    fps_ = outputFps(o_, below, clip);
    deep_ = chooseDeepColour(o_, below, clip, outputPaths_, console_);
    ok = chooseOutputSize(o_, below, clip, outputPaths_, console_, &width_, &height_, &failure_) &&
         session_.start(width_, height_, deep_, clip.hasAlpha, &failure_) && createOutputs();
    if (!ok) return false;
    // A window watch is made unless the run is quiet and has no explain path; finishOutputs writes
    // the explanation from it.
    if (!o_.quiet || !o_.explain.empty()) {
        watch_ = std::make_unique<WindowWatch>(
            FindingSettings::of(session_.module(), session_.instance()), width_, height_, fps_, o_,
            console_);
    }
    console_.note("below: " + below.description);
    console_.note("clip:  " + clip.description);
    inputs_.noteConditioning(width_, height_);
    return true;
}

bool Job::createOutputs() {
    std::vector<std::unique_ptr<MediaWriter>> writers;
    // Side-by-side outputs put three panes next to each other, so a 1920-wide render gives
    // 5760-wide writers.
    const int w = o_.sideBySide ? 3 * width_ : width_;
    const AudioSource sound = chooseSound(o_, inputs_.belowInfo(), inputs_.clipInfo(), console_);
    // A still frame chosen by time becomes a frame index at the run's rate; -1 lets each still
    // writer keep the last picture.
    const int stillFrame = o_.at >= 0 ? frameAt(o_.at, fps_) : -1;
    for (const std::string& path : outputPaths_) {
        OutputKind kind;
        std::string error;
        // On this or any later failure, writers already made are destroyed with the local vector.
        if (!outputKindFor(path, &kind, &error)) return failure_.set(kExitUsage, error);
        stillOutputsOnly_ = stillOutputsOnly_ && kind == OutputKind::Still;
        if (!sound.path.empty() && !carriesSound(kind)) {
            console_.note(path + " carries no sound; " + sound.path + "'s is left out of it");
        }
        auto writer = MediaWriter::create(path, kind, w, height_, fps_, &error,
                                          carriesSound(kind) ? sound : AudioSource{}, stillFrame);
        if (!writer) return failure_.set(kExitOutput, error);
        writers.push_back(std::move(writer));
    }
    if (o_.sideBySide) {
        std::string error;
        // Label height is height_/22 with a minimum of 10: 1080 rows give 49. Without a painter
        // the run goes on with unlabelled panes.
        labels_ = LabelPainter::create(std::max(10, height_ / 22), &error);
        if (!labels_) console_.warning(error + "; the side-by-side panes stay unlabelled");
    }
    // Without side-by-side the module's result goes to the writers as it is. Otherwise the three
    // pictures are combined into sideBySide_, which each call overwrites.
    FrameComposer compose = [this](OutputFrame& frame) -> const Picture& {
        if (!o_.sideBySide) return frame.result;
        sideBySide(frame.clip, frame.below, frame.result, labels_.get(), &sideBySide_);
        return sideBySide_;
    };
    outputs_ = std::make_unique<OutputStage>(std::move(writers), std::move(compose));
    return true;
}

// Whether the run ends before frame, at t: past the options' limit, or, for moving inputs, past
// the longer one's end.
bool Job::finished(int frame, double t) const {
    // A limit of 0 or below sets no frame count, leaving the end to the inputs.
    const int limit = frameLimit(o_, inputs_.stills(), stillOutputsOnly_, fps_);
    if (limit > 0 && frame >= limit) return true;
    return inputs_.pastTheEnd(t);
}

bool Job::renderFrames() {
    // Starts the inputs at the chosen size, rate and depth.
    inputs_.start(width_, height_, fps_, deep_, session_.windowsFromWhite());
    FrameDrawer drawer(session_.instance(), deep_, console_);
    // Used only for the progress display; the loop ends through finished, not at this count.
    const int total =
        expectedFrames(o_, inputs_.belowInfo(), inputs_.clipInfo(), fps_, stillOutputsOnly_);
    for (int frame = 0;; ++frame) {
        // Time comes from the frame number instead of a running sum of 1/fps, so it cannot drift:
        // frame 30 at 30 fps is exactly 1 s.
        const double t = frame / fps_;
        const Stopwatch inputWait;
        // Time spent blocked here is counted as waiting for inputs in reportRun.
        if (!inputs_.advance(t, &failure_)) return false;
        waitInput_ += inputWait.seconds();
        if (finished(frame, t)) break;
        // A free OutputFrame from the stage, filled here and handed back through submit.
        OutputFrame out = outputs_->spare();
        if (!drawer.draw(frame, t, inputs_.below(), inputs_.clip(), &out.result, &failure_))
            return false;
        if (watch_) watch_->look(frame, t, inputs_.clip());
        if (o_.sideBySide) {
            // The input pictures are copied only when side-by-side panes need them.
            out.clip = inputs_.clip().picture();
            out.below = inputs_.below().picture();
        }
        const Stopwatch outputWait;
        // A refused submit stops the loop, but renderFrames still returns true, so
        // outputs_->finish decides the outcome.
        if (!outputs_->submit(std::move(out))) break;
        waitOutput_ += outputWait.seconds();
        frames_ = frame + 1;
        // The total grows with frames_ when the estimate was too small, so progress never shows
        // more done than the total.
        console_.progress(frames_, std::max(total, frames_));
    }
    drawing_ = drawer.timing();
    return true;
}

// Completes the outputs after the frames, or removes them after a failure, and then writes
// --explain's picture.
bool Job::finishOutputs(bool rendered) {
    std::string error;
    // After a full render, finishing the outputs decides success, and the explanation is written
    // only after that.
    if (outputs_ && rendered && !outputs_->finish(&error)) return failure_.set(kExitOutput, error);
    if (rendered) return !watch_ || watch_->writeExplanation(&failure_);
    // After a failure, a stage that failed on its own is finished to collect its error, which is
    // then set as the failure.
    if (outputs_ && outputs_->failed()) {
        outputs_->finish(&error);
        failure_.set(kExitOutput, error);
    }
    return false;
}

void Job::reportRun(double seconds) {
    char line[512];
    // frames_/seconds is the overall rate, including module loading and preparation, since run's
    // stopwatch starts before both.
    std::snprintf(line, sizeof line, "%d frames of %s at %.3g fps in %.2f s (%.1f frames/s) on %s",
                  frames_, sizeText(width_, height_).c_str(), fps_, seconds, frames_ / seconds,
                  session_.renderer().c_str());
    console_.note(line);
    std::snprintf(line, sizeof line,
                  "decoding %.2f s + %.2f s and encoding %.2f s of CPU on their threads; render "
                  "thread: pre-roll %.2f s (%d frames), upload %.2f s, module %.2f s, read-back "
                  "%.2f s, waiting for inputs %.2f s, for outputs %.2f s",
                  inputs_.belowBusySeconds(), inputs_.clipBusySeconds(), outputs_->busySeconds(),
                  drawing_.preRoll, drawing_.preRollFrames, drawing_.upload, drawing_.process,
                  drawing_.readBack, waitInput_, waitOutput_);
    console_.note(line);
    inputs_.noteShortInputs(fps_);
    for (size_t i = 0; i < outputPaths_.size(); ++i) {
        // frames(i) is taken to belong to outputPaths_[i], as the writers were created in that
        // order.
        const int frames = outputs_->frames(i);
        console_.note("wrote " + outputPaths_[i] + " (" + std::to_string(frames) +
                      (frames == 1 ? " frame)" : " frames)"));
    }
}

int Job::run() {
    const Stopwatch running;
    if (!session_.load(&failure_)) {
        console_.error(failure_.message);
        return failure_.code;
    }
    // Version and parameter listing need only the loaded module; no inputs or outputs are opened.
    if (o_.version || o_.listParams) {
        if (session_.printIdentity(&failure_)) return kExitOk;
        console_.error(failure_.message);
        return failure_.code;
    }
    // renderFrames runs only when prepare succeeded; rendered is false after a failure in either.
    const bool rendered = prepare() && renderFrames();
    // The progress line is ended before any error or report is printed.
    console_.endProgress();
    if (!finishOutputs(rendered)) {
        // The outputs are released before the error is printed and the code returned.
        outputs_.reset();
        console_.error(failure_.message);
        return failure_.code;
    }
    reportRun(running.seconds());
    return kExitOk;
}

} // namespace

int runRender(const RenderOptions& options, Console& console) {
    Job job(options, console);
    return job.run();
}

} // namespace qxrender

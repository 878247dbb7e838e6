#include "render_job.h"

#include "drawing/label_painter.h"
#include "drawing/picture_gl.h"
#include "egl_context.h"
#include "explain/explain_picture.h"
#include "explain/explain_report.h"
#include "explain/window_explainer.h"
#include "inputs/demo_source.h"
#include "inputs/input_track.h"
#include "inputs/media_reader.h"
#include "instance.h"
#include "module.h"
#include "module_report.h"
#include "outputs/output_stage.h"
#include "outputs/side_by_side.h"
#include "param_assignment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace qxrender {
namespace {

constexpr double kDefaultFps = 30;
constexpr int kDemoFrames = 120;
constexpr int kDefaultStillFrames = 120;
// Two stills render one frame unless asked for more: the pre-roll has settled the windows.
constexpr int kSettleFrames = 1;
// The pre-roll gives up after this many frames: windows that still move with the inputs held
// are the clip's own doing (a key threshold on noise, say), and the output goes on.
constexpr int kMaxPreRollFrames = 24;
// The analysis lands at most two frames after its picture, so three equal outputs have seen one.
constexpr int kUnchangedFrames = 3;
const char* const kDemoFolder = "panefill-render";
// Inputs larger than this are rendered smaller unless --size asks otherwise: every picture in
// flight costs width × height × 4 bytes, and a frame of 8192 × 8192 takes the module seconds.
constexpr int kMaxDerivedSide = 4096;

struct Failure {
    int code;
    std::string message;
};

std::string sizeText(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

std::unique_ptr<PictureSource> openInput(const std::string& path, DemoSource::Layer layer,
                                         const RenderOptions& o, Console& console,
                                         std::string* error) {
    if (path.empty()) {
        const DemoScene::Windows windows = o.demoWindows == "black"   ? DemoScene::Windows::Black
                                           : o.demoWindows == "white" ? DemoScene::Windows::White
                                           : o.demoWindows == "green" ? DemoScene::Windows::Green
                                                                      : DemoScene::Windows::Alpha;
        return std::make_unique<DemoSource>(layer, windows, o.frames > 0 ? o.frames : kDemoFrames,
                                            o.fps > 0 ? o.fps : kDefaultFps);
    }
    return MediaReader::open(
        path, [&console](const std::string& line) { console.warning(line); }, error, o.autorotate);
}

// The rate of the frame clip, else of the video below, else the default; stills have none.
double outputFps(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip) {
    if (o.fps > 0) return o.fps;
    if (!clip.still && clip.fps > 0) return clip.fps;
    if (!below.still && below.fps > 0) return below.fps;
    return kDefaultFps;
}

// The frame shown at t seconds: the last that starts by then, allowing for rounding in t.
int frameAt(double t, double fps) {
    return static_cast<int>(std::floor(t * fps + 1e-6));
}

// The frames a run stops after whatever the inputs hold: --frames, the frames two stills take,
// and a still at --at, which needs nothing after its frame; 0 when only the inputs decide.
int frameLimit(const RenderOptions& o, bool stills, bool stillOutputsOnly, double fps) {
    int limit = o.frames > 0 ? o.frames
                : stills     ? (stillOutputsOnly ? kSettleFrames : kDefaultStillFrames)
                             : 0;
    if (stillOutputsOnly && o.at >= 0) {
        const int atLimit = frameAt(o.at, fps) + 1;
        limit = limit > 0 ? std::min(limit, atLimit) : atLimit;
    }
    return limit;
}

// Frames to expect, for the progress line; 0 when unknown.
int expectedFrames(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip,
                   double fps, bool stillOutputsOnly) {
    const bool stills = below.still && clip.still;
    const int limit = frameLimit(o, stills, stillOutputsOnly, fps);
    if (stills) return limit;
    const double seconds =
        std::max(below.still ? 0 : below.duration, clip.still ? 0 : clip.duration);
    const int estimate = static_cast<int>(std::lround(seconds * fps));
    return limit > 0 && (estimate == 0 || limit < estimate) ? limit : estimate;
}

// Time shares of one run, for the closing line.
struct Timing {
    double preRoll = 0;
    int preRollFrames = 0;
    double upload = 0;
    double process = 0;
    double readBack = 0;
    double waitInput = 0;
    double waitOutput = 0;
};

class Job {
public:
    Job(const RenderOptions& options, Console& console) : o_(options), console_(console) {}
    int run();

private:
    // Records the failure the run ends with; always false.
    bool fail(int code, std::string message) {
        failure_ = Failure{code, std::move(message)};
        return false;
    }
    bool loadModule();
    bool resolveSettings();
    bool openInputs();
    bool chooseOutputSize();
    void noteConditioning(const char* option, const std::string& path, const SourceInfo& info,
                          LayerFit fit);
    void chooseDepth();
    bool startInstance();
    bool chooseOutputs();
    AudioSource chooseSound();
    bool createOutputs();
    bool renderFrames();
    void startInputs();
    bool advanceInputs(double t);
    bool finished(int frame, double t) const;
    bool uploadChangedPictures();
    bool drawFrame(int frame, double t, Picture* result);
    bool preRoll(double t, Picture* settledOutput);
    void lookAtWindows(int frame, double t);
    bool writeExplanation();
    void noteShortInput(const char* option, const std::string& path, const SourceInfo& info,
                        const InputTrack& track);

    const RenderOptions& o_;
    Console& console_;
    Failure failure_{kExitOk, ""};

    qxhost::EglContext context_;
    std::unique_ptr<qxhost::Module> module_;
    std::vector<qxhost::Assignment> assignments_;
    std::vector<std::string> sets_;
    std::unique_ptr<PictureSource> belowSource_, clipSource_;
    SourceInfo belowInfo_, clipInfo_;
    std::unique_ptr<InputTrack> below_, clip_;
    uint64_t belowVersion_ = 0, clipVersion_ = 0; // of the pictures last uploaded
    int clipPass_ = 0;                            // the clip's pass the last frame showed
    int width_ = 0, height_ = 0;
    double fps_ = kDefaultFps;
    std::unique_ptr<qxhost::Instance> instance_;
    std::unique_ptr<OutputStage> outputs_;
    std::unique_ptr<LabelPainter> labels_;
    PictureTexture belowTexture_, clipTexture_;
    bool deep_ = false; // 16 bits a channel through the module
    Picture sideBySide_;
    std::vector<std::string> outputPaths_;
    bool stillOutputsOnly_ = true;
    bool preRollWarned_ = false;
    int frames_ = 0;
    Timing timing_;
    std::unique_ptr<WindowExplainer> explainer_;
    uint64_t lookedVersion_ = 0; // of the clip picture last looked at
    int lookedFrame_ = -1;
    bool missNoted_ = false;
    Picture explainedClip_;
    double explainedAt_ = 0;
};

bool Job::loadModule() {
    std::string error;
    if (!context_.create(&error)) return fail(kExitModule, "no GL context: " + error);
    module_ = qxhost::Module::load(o_.module, &error);
    if (!module_) return fail(kExitModule, error);
    std::vector<qxhost::ParamInfo> params;
    if (!module_->initialise(&error) || !module_->readParameters(&params, &error)) {
        return fail(kExitModule, o_.module + ": " + error);
    }
    return true;
}

bool Job::resolveSettings() {
    // The demo shows the window numbers unless told otherwise.
    if (o_.demo()) sets_.push_back("Show Numbers=on");
    sets_.insert(sets_.end(), o_.sets.begin(), o_.sets.end());
    for (const std::string& set : sets_) {
        qxhost::Assignment assignment;
        std::string error;
        if (qxhost::resolveAssignment(module_->params(), set, &assignment, &error) !=
            qxhost::AssignmentProblem::None) {
            return fail(kExitParameter, "--set " + set + ": " + error);
        }
    }
    return true;
}

bool Job::openInputs() {
    std::string error;
    belowSource_ = openInput(o_.below, DemoSource::Layer::Video, o_, console_, &error);
    if (!belowSource_) return fail(kExitInput, "--below " + error);
    clipSource_ = openInput(o_.clip, DemoSource::Layer::Clip, o_, console_, &error);
    if (!clipSource_) return fail(kExitInput, "--clip " + error);
    belowInfo_ = belowSource_->info();
    clipInfo_ = clipSource_->info();
    return true;
}

bool Job::chooseOutputSize() {
    width_ = o_.width;
    height_ = o_.height;
    if (width_ == 0) {
        // The frame clip is made for its composition; the demo's clip takes any size.
        const SourceInfo& from = !o_.clip.empty() ? clipInfo_ : belowInfo_;
        width_ = from.width > 0 ? from.width : 1280;
        height_ = from.height > 0 ? from.height : 720;
        const int longest = std::max(width_, height_);
        if (longest > kMaxDerivedSide) {
            const double scale = static_cast<double>(kMaxDerivedSide) / longest;
            const int w = std::max(1, static_cast<int>(width_ * scale));
            const int h = std::max(1, static_cast<int>(height_ * scale));
            console_.warning("inputs of " + sizeText(width_, height_) + " are rendered at " +
                             sizeText(w, h) + "; choose another size with --size");
            width_ = w;
            height_ = h;
        }
    }
    for (const std::string& output : outputPaths_) {
        OutputKind kind;
        outputKindFor(output, &kind, nullptr);
        if (kind != OutputKind::H264 || (width_ % 2 == 0 && height_ % 2 == 0)) continue;
        if (width_ < 2 || height_ < 2) {
            return fail(kExitSize, output +
                                       ": H.264 needs at least 2x2 pixels, and the output is " +
                                       sizeText(width_, height_));
        }
        const int w = width_ & ~1, h = height_ & ~1;
        console_.note(output + ": H.264 needs an even width and height, so the output is " +
                      sizeText(w, h) + ", not " + sizeText(width_, height_));
        width_ = w;
        height_ = h;
    }
    return true;
}

// What the input's pictures go through, told once: rotation, deinterlacing, pixel aspect and
// how they are fitted to the output.
void Job::noteConditioning(const char* option, const std::string& path, const SourceInfo& info,
                           LayerFit fit) {
    const std::string name = option + (path.empty() ? std::string(" (demo)") : " " + path);
    for (const std::string& line : info.notes)
        console_.note(name + ": " + line);
    if (info.width <= 0) return;
    const LayerPlacement place = placeLayer(info.width, info.height, width_, height_, fit);
    const std::string how = describePlacement(info.width, info.height, place, width_, height_);
    if (how.empty()) return;
    const char* fitName = fit == LayerFit::Fill ? "fill" : fit == LayerFit::Fit ? "fit" : "stretch";
    console_.note(name + ": " + sizeText(info.width, info.height) + " " + how + " (" + fitName +
                  ")");
}

// Sixteen bits a channel when asked, or when an input holds more than 8 and an output keeps
// more; the side-by-side picture is made at 8.
void Job::chooseDepth() {
    if (o_.depth > 0) {
        deep_ = o_.depth == 16;
        return;
    }
    const int bits = std::max(belowInfo_.bits, clipInfo_.bits);
    if (bits <= 8 || o_.sideBySide) return;
    for (const std::string& path : outputPaths_) {
        OutputKind kind;
        if (outputKindFor(path, &kind, nullptr) && carriesDeepColour(kind)) deep_ = true;
    }
    if (deep_) {
        console_.note("inputs of " + std::to_string(bits) +
                      " bits a channel: rendered at 16 (--depth 8 for 8)");
    }
}

bool Job::startInstance() {
    std::string error;
    // Deep pictures are drawn into a float target, as hosts working beyond 8 bits do.
    instance_ = qxhost::Instance::create(*module_, width_, height_, &error,
                                         deep_ ? qxhost::OutputFormat::Rgba32F
                                               : qxhost::OutputFormat::Rgba8);
    if (!instance_) return fail(kExitModule, o_.module + ": " + error);
    for (const std::string& set : sets_) {
        if (!instance_->assign(set, &error))
            return fail(kExitParameter, "--set " + set + ": " + error);
    }
    const int windowFrom = module_->paramIndex("Window From");
    if (!clipInfo_.hasAlpha && windowFrom >= 0 && instance_->param(windowFrom) < 0.5f) {
        console_.warning("the frame clip has no alpha channel, so with \"Window From\" at "
                         "\"Alpha\" none of it is see-through; for a keyed clip set "
                         "\"Window From\" to \"Black\", \"White\" or \"Green\"");
    }
    return true;
}

bool Job::chooseOutputs() {
    outputPaths_ = o_.outputs;
    if (outputPaths_.empty() && o_.explain.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(kDemoFolder, ec);
        if (ec) {
            return fail(kExitOutput,
                        std::string("cannot create ") + kDemoFolder + ": " + ec.message());
        }
        outputPaths_ = {std::string(kDemoFolder) + "/demo.mp4",
                        std::string(kDemoFolder) + "/demo.png"};
    }
    for (const std::string& path : outputPaths_) {
        std::string error;
        if (!proveWritable(path, &error)) return fail(kExitOutput, error);
    }
    std::string error;
    if (!o_.explain.empty() && !proveWritable(o_.explain, &error))
        return fail(kExitOutput, "--explain " + error);
    return true;
}

// The sound the videos carry: as --audio says, else the video below's, else the clip's.
AudioSource Job::chooseSound() {
    const bool fromClip = o_.audio == "clip" || (o_.audio.empty() && belowInfo_.audio.empty());
    if (o_.audio == "none") return {};
    const SourceInfo& info = fromClip ? clipInfo_ : belowInfo_;
    const std::string& path = fromClip ? o_.clip : o_.below;
    const char* option = fromClip ? "--clip" : "--below";
    if (info.audio.empty()) {
        if (!o_.audio.empty()) {
            console_.note(std::string(option) + " " + (path.empty() ? "(demo)" : path) +
                          " has no sound");
        }
        return {};
    }
    if (!info.audioDecodable) {
        console_.warning(std::string(option) + " " + path + ": its sound (" + info.audio +
                         ") cannot be decoded; the outputs are written without sound");
        return {};
    }
    console_.note(std::string("sound: ") + option + " " + path + ", " + info.audio);
    AudioSource sound;
    sound.path = path;
    sound.rate = info.audioRate;
    sound.channels = info.audioChannels;
    sound.passSeconds = info.duration;
    sound.loop = o_.loop;
    return sound;
}

bool Job::createOutputs() {
    std::vector<std::unique_ptr<MediaWriter>> writers;
    const int w = o_.sideBySide ? 3 * width_ : width_;
    const AudioSource sound = chooseSound();
    const int stillFrame = o_.at >= 0 ? frameAt(o_.at, fps_) : -1;
    for (const std::string& path : outputPaths_) {
        OutputKind kind;
        std::string error;
        if (!outputKindFor(path, &kind, &error)) return fail(kExitUsage, error);
        stillOutputsOnly_ = stillOutputsOnly_ && kind == OutputKind::Still;
        if (!sound.path.empty() && !carriesSound(kind)) {
            console_.note(path + " carries no sound; " + sound.path + "'s is left out of it");
        }
        auto writer = MediaWriter::create(path, kind, w, height_, fps_, &error,
                                          carriesSound(kind) ? sound : AudioSource{}, stillFrame);
        if (!writer) return fail(kExitOutput, error);
        writers.push_back(std::move(writer));
    }
    if (o_.sideBySide) {
        std::string error;
        labels_ = LabelPainter::create(std::max(10, height_ / 22), &error);
        if (!labels_) console_.warning(error + "; the side-by-side panes stay unlabelled");
    }
    FrameComposer compose = [this](OutputFrame& frame) -> const Picture& {
        if (!o_.sideBySide) return frame.result;
        sideBySide(frame.clip, frame.below, frame.result, labels_.get(), &sideBySide_);
        return sideBySide_;
    };
    outputs_ = std::make_unique<OutputStage>(std::move(writers), std::move(compose));
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

} // namespace

void Job::startInputs() {
    below_ = std::make_unique<InputTrack>(std::move(belowSource_), o_.loop, fps_);
    clip_ = std::make_unique<InputTrack>(std::move(clipSource_), o_.loop, fps_);
    Conditioning below{width_, height_, o_.belowFit};
    below.fallbackFps = fps_;
    below.deep = deep_;
    // The clip is fitted whole: its bars are opaque, and white where black marks windows.
    Conditioning clip = below;
    clip.fit = LayerFit::Fit;
    const int windowFrom = module_->paramIndex("Window From");
    clip.whiteBars = windowFrom >= 0 && std::lround(instance_->param(windowFrom)) == 1;
    below_->start(below);
    clip_->start(clip);
}

bool Job::advanceInputs(double t) {
    const Clock::time_point start = Clock::now();
    std::string error;
    if (!below_->advance(t, &error)) return fail(kExitInput, "--below " + error);
    if (!clip_->advance(t, &error)) return fail(kExitInput, "--clip " + error);
    timing_.waitInput += since(start);
    return true;
}

// Whether the run ends before frame, at t: past the options' limit, or, for moving inputs, past
// the longer one's end.
bool Job::finished(int frame, double t) const {
    const bool stills = below_->still() && clip_->still();
    const int limit = frameLimit(o_, stills, stillOutputsOnly_, fps_);
    if (limit > 0 && frame >= limit) return true;
    if (stills || !below_->ended() || !clip_->ended()) return false;
    const double length =
        std::max(below_->still() ? 0 : below_->length(), clip_->still() ? 0 : clip_->length());
    return t >= length - 1e-6;
}

bool Job::uploadChangedPictures() {
    const Clock::time_point start = Clock::now();
    std::string error;
    if (below_->version() != belowVersion_) {
        if (!belowTexture_.upload(below_->picture(), &error)) return fail(kExitModule, error);
        belowVersion_ = below_->version();
    }
    if (clip_->version() != clipVersion_) {
        if (!clipTexture_.upload(clip_->picture(), &error)) return fail(kExitModule, error);
        clipVersion_ = clip_->version();
    }
    timing_.upload += since(start);
    return true;
}

// The module's output for frame at t. The windows of the first frame, and of the first after the
// clip starts over, are in place before it is written: the pre-roll's settled output is that
// frame.
bool Job::drawFrame(int frame, double t, Picture* result) {
    if (frame == 0 || clip_->pass() != clipPass_) {
        clipPass_ = clip_->pass();
        return preRoll(t, result);
    }
    Clock::time_point start = Clock::now();
    std::string error;
    instance_->setTime(t);
    if (!instance_->process({&belowTexture_.input(), &clipTexture_.input()}, &error)) {
        return fail(kExitModule, "frame " + std::to_string(frame + 1) + ": " + error);
    }
    timing_.process += since(start);
    start = Clock::now();
    readPicture(instance_->target(), deep_, result);
    timing_.readBack += since(start);
    return true;
}

bool Job::renderFrames() {
    startInputs();
    const int total = expectedFrames(o_, belowInfo_, clipInfo_, fps_, stillOutputsOnly_);
    bool ok = true;
    for (int frame = 0; ok; ++frame) {
        const double t = frame / fps_;
        ok = advanceInputs(t);
        if (!ok || finished(frame, t)) break;
        OutputFrame out = outputs_->spare();
        ok = uploadChangedPictures() && drawFrame(frame, t, &out.result);
        if (!ok) break;
        lookAtWindows(frame, t);
        if (o_.sideBySide) {
            out.clip = clip_->picture();
            out.below = below_->picture();
        }
        const Clock::time_point start = Clock::now();
        if (!outputs_->submit(std::move(out))) break;
        timing_.waitOutput += since(start);
        frames_ = frame + 1;
        console_.progress(frames_, std::max(total, frames_));
    }
    belowTexture_.release();
    clipTexture_.release();
    return ok;
}

// The module's analysis lands up to two frames after the picture it measures. With the inputs
// and the clock held, the output changes when an analysis lands and then stays, or, when no
// window is found, stays the same over three frames; two equal outputs after a change mean
// the tracker has nothing left to smooth.
bool Job::preRoll(double t, Picture* settledOutput) {
    const Clock::time_point start = Clock::now();
    Picture previous;
    Picture& current = *settledOutput;
    bool settled = false;
    bool changed = false;
    int frames = 0;
    std::string error;
    while (!settled && frames < kMaxPreRollFrames) {
        instance_->setTime(t);
        if (!instance_->process({&belowTexture_.input(), &clipTexture_.input()}, &error)) {
            return fail(kExitModule, "before the first frame: " + error);
        }
        std::swap(previous, current);
        readPicture(instance_->target(), deep_, &current);
        ++frames;
        if (frames > 1) {
            const bool same = current.rgba == previous.rgba;
            settled = same && (changed || frames >= kUnchangedFrames);
            changed = changed || !same;
        }
    }
    timing_.preRollFrames += frames;
    timing_.preRoll += since(start);
    if (!settled && !preRollWarned_) {
        preRollWarned_ = true;
        console_.warning("the windows did not settle within " + std::to_string(frames) +
                         " frames of the inputs held still; the first frames may show them "
                         "moving");
    }
    return true;
}

// Window finding redone on the clip the module was given. --explain follows the windows at every
// frame up to the one it shows, so that their numbers are the module's. An ordinary run looks at
// a changed clip at most once a second, to note the first window left empty for a reason the
// picture does not show.
void Job::lookAtWindows(int frame, double t) {
    if (!explainer_) return;
    const bool explaining = !o_.explain.empty();
    if (explaining) {
        if (o_.at >= 0 && frame > frameAt(o_.at, fps_)) return;
    } else if (missNoted_ || clip_->version() == lookedVersion_ ||
               (lookedFrame_ >= 0 && frame - lookedFrame_ < fps_)) {
        return;
    }
    explainer_->look(clip_->picture(), uint64_t(frame));
    explainedAt_ = t;
    if (explaining) {
        if (clip_->version() != lookedVersion_) explainedClip_ = clip_->picture();
    } else {
        const std::string note =
            emptyWindowsNote(explainer_->verdicts(), explainer_->settings().windows, t);
        missNoted_ = !note.empty();
        if (missNoted_) console_.note(note);
    }
    lookedVersion_ = clip_->version();
    lookedFrame_ = frame;
}

bool Job::writeExplanation() {
    if (o_.explain.empty() || !explainer_ || explainedClip_.width == 0) return true;
    const std::vector<RegionVerdict> regions = explainer_->verdicts();
    std::string error;
    std::unique_ptr<LabelPainter> labels = LabelPainter::create(std::max(12, height_ / 40), &error);
    if (!labels) console_.warning(error + "; the explanation's regions stay unnamed");
    Picture picture;
    drawExplanation(explainedClip_, regions, explainer_->cellRegion(), explainer_->geometry(),
                    labels.get(), &picture);
    auto writer = MediaWriter::create(o_.explain, OutputKind::Still, width_, height_, fps_, &error);
    if (!writer || !writer->write(picture, &error) || !writer->finish(&error))
        return fail(kExitOutput, "--explain " + error);
    const FindingSettings& settings = explainer_->settings();
    std::fputs(explainTable(regions, settings.windows, settings.highDetail, explainedAt_,
                            explainer_->geometry())
                   .c_str(),
               stdout);
    console_.note("wrote " + o_.explain + " (why each region is or is not a window)");
    return true;
}

// An input that ends well before the length its file states has been cut short, and the output
// with it.
void Job::noteShortInput(const char* option, const std::string& path, const SourceInfo& info,
                         const InputTrack& track) {
    if (info.still || info.duration <= 0 || !track.ended() || track.still()) return;
    const double missing = info.duration - track.length();
    if (missing <= 1.5 / fps_) return;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s %s ended after %.2f s of the %.2f s its file states: the output is %.2f s "
                  "shorter than that",
                  option, path.c_str(), track.length(), info.duration, missing);
    console_.warning(line);
}

int Job::run() {
    const auto start = std::chrono::steady_clock::now();
    bool ok = loadModule();
    if (ok && (o_.version || o_.listParams)) {
        qxhost::PluginIdentity identity;
        std::string error;
        if (!module_->readIdentity(&identity, &error)) {
            console_.error(error);
            return kExitModule;
        }
        if (o_.version) {
            std::printf(
                "panefill-render %s\n%s", PANEFILL_VERSION,
                qxhost::identityReport(identity, qxhost::readCapabilities(*module_)).c_str());
        }
        if (o_.listParams) std::fputs(qxhost::paramTableReport(module_->params()).c_str(), stdout);
        return kExitOk;
    }
    ok = ok && resolveSettings() && chooseOutputs() && openInputs();
    if (ok) fps_ = outputFps(o_, belowInfo_, clipInfo_);
    if (ok) chooseDepth();
    ok = ok && chooseOutputSize() && startInstance() && createOutputs();
    if (ok && (!o_.quiet || !o_.explain.empty())) {
        explainer_ = std::make_unique<WindowExplainer>(FindingSettings::of(*module_, *instance_),
                                                       width_, height_);
    }
    if (ok) {
        console_.note("below: " + belowInfo_.description);
        console_.note("clip:  " + clipInfo_.description);
        noteConditioning("--below", o_.below, belowInfo_, o_.belowFit);
        noteConditioning("--clip", o_.clip, clipInfo_, LayerFit::Fit);
        ok = renderFrames();
    }
    console_.endProgress();
    std::string error;
    if (outputs_ && ok && !outputs_->finish(&error)) {
        ok = false;
        fail(kExitOutput, error);
    } else if (ok) {
        ok = writeExplanation();
    } else if (outputs_ && !ok && outputs_->failed()) {
        outputs_->finish(&error);
        fail(kExitOutput, error);
    }
    if (!ok) {
        outputs_.reset();
        console_.error(failure_.message);
        return failure_.code;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[512];
    std::snprintf(line, sizeof line, "%d frames of %s at %.3g fps in %.2f s (%.1f frames/s) on %s",
                  frames_, sizeText(width_, height_).c_str(), fps_, seconds, frames_ / seconds,
                  context_.renderer().c_str());
    console_.note(line);
    std::snprintf(line, sizeof line,
                  "decoding %.2f s + %.2f s and encoding %.2f s of CPU on their threads; render "
                  "thread: pre-roll %.2f s (%d frames), upload %.2f s, module %.2f s, read-back "
                  "%.2f s, waiting for inputs %.2f s, for outputs %.2f s",
                  below_->busySeconds(), clip_->busySeconds(), outputs_->busySeconds(),
                  timing_.preRoll, timing_.preRollFrames, timing_.upload, timing_.process,
                  timing_.readBack, timing_.waitInput, timing_.waitOutput);
    console_.note(line);
    noteShortInput("--below", o_.below, belowInfo_, *below_);
    noteShortInput("--clip", o_.clip, clipInfo_, *clip_);
    for (size_t i = 0; i < outputPaths_.size(); ++i) {
        const int frames = outputs_->frames(i);
        console_.note("wrote " + outputPaths_[i] + " (" + std::to_string(frames) +
                      (frames == 1 ? " frame)" : " frames)"));
    }
    return kExitOk;
}

} // namespace

int runRender(const RenderOptions& options, Console& console) {
    Job job(options, console);
    return job.run();
}

} // namespace qxrender

/*
 * Turns the run's two inputs, the layers below and the frame clip, into decoding tracks. Each
 * Input is opened either from its path through MediaReader or, when the path is empty, from the
 * built-in demo, and its SourceInfo is copied out at once. start then moves each source into an
 * InputTrack and sets how its pictures are conditioned. The calls must come in order: open, then
 * noteConditioning, then start, and only after start advance, stills, pastTheEnd or
 * noteShortInputs, since these dereference the tracks.
 */
#include "run_inputs.h"

#include "demo_source.h"
#include "media_reader.h"
#include "run_length.h"
#include "size_text.h"

#include <algorithm>
#include <cstdio>

namespace qxrender {
namespace {

// The demo's length in pictures when no frame count is given.
constexpr int kDemoFrames = 120;

std::unique_ptr<PictureSource> openDemo(DemoSource::Layer layer, const RenderOptions& o) {
    // Any value other than "black", "white" or "green", the empty string included, selects Alpha.
    const DemoScene::Windows windows = o.demoWindows == "black"   ? DemoScene::Windows::Black
                                       : o.demoWindows == "white" ? DemoScene::Windows::White
                                       : o.demoWindows == "green" ? DemoScene::Windows::Green
                                                                  : DemoScene::Windows::Alpha;
    // A frame count or rate of zero or less falls back to kDemoFrames and kDefaultFps.
    return std::make_unique<DemoSource>(layer, windows, o.frames > 0 ? o.frames : kDemoFrames,
                                        o.fps > 0 ? o.fps : kDefaultFps);
}

} // namespace

// options is kept by reference and must outlive this object; source, info and track stay empty
// until open and start.
RunInputs::RunInputs(const RenderOptions& options, Console& console)
    : o_(options), console_(console), below_{"--below", options.below, {}, {}, {}},
      clip_{"--clip", options.clip, {}, {}, {}} {}

bool RunInputs::open(RunFailure* failure) {
    // The && stops at the first failure, so the clip is not opened when the layers below fail, and
    // failure holds the message for --below.
    return open(below_, failure) && open(clip_, failure);
}

bool RunInputs::open(Input& input, RunFailure* failure) {
    std::string error;
    if (input.path.empty()) {
        // The demo draws a different layer for each input, so the code checks by address which
        // member is being opened.
        const bool clip = &input == &clip_;
        input.source = openDemo(clip ? DemoSource::Layer::Clip : DemoSource::Layer::Video, o_);
    } else {
        input.source = MediaReader::open(
            input.path, [this](const std::string& line) { console_.warning(line); }, &error,
            o_.autorotate);
    }
    // A failed open gives a message such as "--clip name.mov: no such file", with the option first
    // and then the reader's error.
    if (!input.source) return failure->set(kExitInput, std::string(input.option) + " " + error);
    // The info is copied because start moves the source into its track.
    input.info = input.source->info();
    return true;
}

void RunInputs::noteConditioning(int width, int height) {
    noteConditioning(below_, o_.belowFit, width, height);
    // The clip is always described as fitted whole, matching the Conditioning that start gives it.
    noteConditioning(clip_, LayerFit::Fit, width, height);
}

// Rotation, deinterlacing, pixel aspect and how the pictures are fitted to the output, told once.
void RunInputs::noteConditioning(const Input& input, LayerFit fit, int width, int height) {
    const SourceInfo& info = input.info;
    const std::string name =
        input.option + (input.path.empty() ? std::string(" (demo)") : " " + input.path);
    for (const std::string& line : info.notes)
        console_.note(name + ": " + line);
    // Nothing can be placed when no positive size is known.
    if (info.width <= 0) return;
    const LayerPlacement place = placeLayer(info.width, info.height, width, height, fit);
    const std::string how = describePlacement(info.width, info.height, place, width, height);
    if (how.empty()) return;
    const char* fitName = fit == LayerFit::Fill ? "fill" : fit == LayerFit::Fit ? "fit" : "stretch";
    console_.note(name + ": " + sizeText(info.width, info.height) + " " + how + " (" + fitName +
                  ")");
}

void RunInputs::start(int width, int height, double fps, bool deep, bool whiteBars) {
    // After these moves each input.source is null, and the tracks own the decoders.
    below_.track = std::make_unique<InputTrack>(std::move(below_.source), o_.loop, fps);
    clip_.track = std::make_unique<InputTrack>(std::move(clip_.source), o_.loop, fps);
    // Width, height and fit are set by position; deep and fallbackFps are set on the next lines,
    // and whiteBars keeps its default of false for the layers below.
    Conditioning below{width, height, o_.belowFit};
    below.fallbackFps = fps;
    below.deep = deep;
    // The clip is fitted whole: its bars are opaque, and white where black marks windows.
    Conditioning clip = below;
    clip.fit = LayerFit::Fit;
    clip.whiteBars = whiteBars;
    below_.track->start(below);
    clip_.track->start(clip);
}

bool RunInputs::advance(double t, RunFailure* failure) {
    std::string error;
    // The layers below advance first; if they fail, the clip is not advanced for this t.
    if (!below_.track->advance(t, &error)) return failure->set(kExitInput, "--below " + error);
    if (!clip_.track->advance(t, &error)) return failure->set(kExitInput, "--clip " + error);
    return true;
}

bool RunInputs::pastTheEnd(double t) const {
    const InputTrack& below = *below_.track;
    const InputTrack& clip = *clip_.track;
    // Two stills never end, and neither does a pair in which any moving input is still playing.
    if (stills() || !below.ended() || !clip.ended()) return false;
    // A still counts as length 0, so it lasts as long as its partner: with a 4.0 s video below and
    // a still clip the length is 4.0, and the 1e-6 margin treats a t of 3.9999995 as past it.
    const double length =
        std::max(below.still() ? 0 : below.length(), clip.still() ? 0 : clip.length());
    return t >= length - 1e-6;
}

void RunInputs::noteShortInputs(double fps) {
    noteShortInput(below_, fps);
    noteShortInput(clip_, fps);
}

// An input that ends well before the length its file states has been cut short, and the output
// with it.
void RunInputs::noteShortInput(const Input& input, double fps) {
    const SourceInfo& info = input.info;
    const InputTrack& track = *input.track;
    // Only a moving input with a stated duration that has already ended is checked.
    if (info.still || info.duration <= 0 || !track.ended() || track.still()) return;
    const double missing = info.duration - track.length();
    // Up to one and a half frame periods may be missing: at 30 fps that is 0.05 s, so a file
    // stating 10.00 s that ended at 9.96 s passes, and one that ended at 9.90 s is reported.
    if (missing <= 1.5 / fps) return;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s %s ended after %.2f s of the %.2f s its file states: the output is %.2f s "
                  "shorter than that",
                  input.option, input.path.c_str(), track.length(), info.duration, missing);
    console_.warning(line);
}

} // namespace qxrender

/*
 * Settles before the first frame what a run writes, from RenderOptions and the two inputs'
 * SourceInfo. chooseOutputSize and chooseDeepColour read the paths that chooseOutputPaths fills,
 * so that call comes first. A failure is recorded in RunFailure with an exit code and returned as
 * false. Adjustments such as a smaller or evened size are reported on the Console as notes or
 * warnings and do not fail.
 */
#include "output_choices.h"

#include "output_files.h"
#include "output_kind.h"
#include "size_text.h"

#include <algorithm>
#include <filesystem>

namespace qxrender {
namespace {

// Where the demo's two outputs go when neither outputs nor --explain are given.
const char* const kDemoFolder = "panefill-render";
// Inputs larger than this are rendered smaller unless --size asks otherwise: every picture in
// flight costs width × height × 4 bytes, and a frame of 8192 × 8192 takes the module seconds.
constexpr int kMaxDerivedSide = 4096;

void deriveSize(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip,
                Console& console, int* width, int* height) {
    // The frame clip is made for its composition; the demo's clip takes any size.
    const SourceInfo& from = !o.clip.empty() ? clip : below;
    *width = from.width > 0 ? from.width : 1280;
    *height = from.height > 0 ? from.height : 720;
    const int longest = std::max(*width, *height);
    if (longest <= kMaxDerivedSide) return;
    // Scaled down keeping the aspect ratio: 8192 × 4320 gives a scale of 0.5 and 4096 × 2160.
    const double scale = static_cast<double>(kMaxDerivedSide) / longest;
    // Truncated; max keeps a very thin side at least 1 pixel.
    const int w = std::max(1, static_cast<int>(*width * scale));
    const int h = std::max(1, static_cast<int>(*height * scale));
    console.warning("inputs of " + sizeText(*width, *height) + " are rendered at " +
                    sizeText(w, h) + "; choose another size with --size");
    *width = w;
    *height = h;
}

bool evenForH264(const std::vector<std::string>& paths, Console& console, int* width, int* height,
                 RunFailure* failure) {
    for (const std::string& output : paths) {
        OutputKind kind;
        outputKindFor(output, &kind, nullptr);
        // Only H.264 outputs with an odd side count. Once one has evened the size, later H.264
        // paths pass.
        if (kind != OutputKind::H264 || (*width % 2 == 0 && *height % 2 == 0)) continue;
        // Halving away an odd 1-pixel side would leave 0.
        if (*width < 2 || *height < 2) {
            return failure->set(kExitSize, output +
                                               ": H.264 needs at least 2x2 pixels, and the "
                                               "output is " +
                                               sizeText(*width, *height));
        }
        // Clearing the lowest bit rounds each side down to even: 1921 × 1081 becomes 1920 × 1080.
        const int w = *width & ~1, h = *height & ~1;
        console.note(output + ": H.264 needs an even width and height, so the output is " +
                     sizeText(w, h) + ", not " + sizeText(*width, *height));
        *width = w;
        *height = h;
    }
    return true;
}

} // namespace

bool chooseOutputPaths(const RenderOptions& o, std::vector<std::string>* paths,
                       RunFailure* failure) {
    *paths = o.outputs;
    // With --explain alone, paths stays empty and nothing else is written.
    if (paths->empty() && o.explain.empty()) {
        std::error_code ec;
        // An existing folder is no error.
        std::filesystem::create_directories(kDemoFolder, ec);
        if (ec) {
            return failure->set(kExitOutput,
                                std::string("cannot create ") + kDemoFolder + ": " + ec.message());
        }
        *paths = {std::string(kDemoFolder) + "/demo.mp4", std::string(kDemoFolder) + "/demo.png"};
    }
    std::string error;
    for (const std::string& path : *paths) {
        // The first path that cannot be written stops the run with kExitOutput.
        if (!proveWritable(path, &error)) return failure->set(kExitOutput, error);
    }
    if (!o.explain.empty() && !proveWritable(o.explain, &error))
        return failure->set(kExitOutput, "--explain " + error);
    return true;
}

bool chooseOutputSize(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip,
                      const std::vector<std::string>& paths, Console& console, int* width,
                      int* height, RunFailure* failure) {
    *width = o.width;
    *height = o.height;
    // A width of 0 means no --size was given, and both sides are derived.
    if (*width == 0) deriveSize(o, below, clip, console, width, height);
    // Evened on --size too, so an explicit odd size for an .mp4 changes as well.
    return evenForH264(paths, console, width, height, failure);
}

bool chooseDeepColour(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip,
                      const std::vector<std::string>& paths, Console& console) {
    // --depth wins: 16 gives deep colour, any other positive depth 8.
    if (o.depth > 0) return o.depth == 16;
    const int bits = std::max(below.bits, clip.bits);
    if (bits <= 8 || o.sideBySide) return false;
    // Deep only when some output keeps more than 8 bits. A 10-bit input written only to .mp4 stays
    // at 8; with a .mov as well, it is rendered at 16.
    const bool deep = std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
        OutputKind kind;
        return outputKindFor(path, &kind, nullptr) && carriesDeepColour(kind);
    });
    if (deep) {
        console.note("inputs of " + std::to_string(bits) +
                     " bits a channel: rendered at 16 (--depth 8 for 8)");
    }
    return deep;
}

AudioSource chooseSound(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip,
                        Console& console) {
    // The clip's sound when --audio says clip, or when nothing was said and the video below has
    // none.
    const bool fromClip = o.audio == "clip" || (o.audio.empty() && below.audio.empty());
    // An empty path in AudioSource means no sound.
    if (o.audio == "none") return {};
    const SourceInfo& info = fromClip ? clip : below;
    const std::string& path = fromClip ? o.clip : o.below;
    const char* option = fromClip ? "--clip" : "--below";
    if (info.audio.empty()) {
        // Silent when --audio was not given and neither input has sound.
        if (!o.audio.empty()) {
            console.note(std::string(option) + " " + (path.empty() ? "(demo)" : path) +
                         " has no sound");
        }
        return {};
    }
    if (!info.audioDecodable) {
        console.warning(std::string(option) + " " + path + ": its sound (" + info.audio +
                        ") cannot be decoded; the outputs are written without sound");
        return {};
    }
    console.note(std::string("sound: ") + option + " " + path + ", " + info.audio);
    AudioSource sound;
    sound.path = path;
    sound.rate = info.audioRate;
    sound.channels = info.audioChannels;
    // The input's duration is one pass; loop follows the options.
    sound.passSeconds = info.duration;
    sound.loop = o.loop;
    return sound;
}

} // namespace qxrender

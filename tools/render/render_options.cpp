/*
 * Turns argv into RenderOptions with CLI11 and rejects what the options alone show cannot run,
 * before any file is opened. parseRenderOptions registers every option against a local
 * RenderOptions and parses. It then maps the text choices to their values and fills in the default
 * module. Next it checks the size, the use of --demo, the --explain name, the outputs and the
 * depth, in that order. The first failed check returns its exit code and message, and the caller's
 * options are written only when the result says to run.
 */
#include "render_options.h"

#include "outputs/media_writer.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>

namespace qxrender {
namespace {

const char* const kDescription =
    "Renders a frame clip over a video through the PaneFill module, as a live host would, and\n"
    "writes stills, image sequences or video. Without inputs it renders the built-in demo to\n"
    "panefill-render/demo.mp4 and panefill-render/demo.png.";

// The help footer, listing the output kinds by extension and the exit codes the checks below
// return.
const char* const kExamples =
    "Examples:\n"
    "  panefill-render --below video.mp4 --clip frame.png -o out.mp4\n"
    "  panefill-render --below video.mp4 --clip frames.mov -o preview.png --side-by-side\n"
    "  panefill-render --below a.mp4 --clip b.webm --set \"Fit=Contain\" --set \"Show Numbers=on\" "
    "-o out_%04d.png\n"
    "  panefill-render --below a.mp4 --clip frame.png --explain why.png\n"
    "  panefill-render --list-params\n"
    "\n"
    "Outputs by extension: .png one still (the last frame, or the one --at names), name_%04d.png\n"
    "a sequence, .mp4 H.264 flattened over black with AAC sound, .mov ProRes 4444 with alpha and\n"
    "PCM sound, .webm VP9 with alpha and Opus sound.\n"
    "Exit codes: 2 command line, 3 input, 4 size, 5 parameter, 6 module, 7 output.\n";

// Splits at the first 'x', so "1280x720" gives 1280 and 720. Each side must parse whole with
// strtol and lie from 1 to kMaxOutputSide. "0x720", "1280x", "12a0x720" and "1280x720x2" all fail;
// the last fails because "720x2" leaves text after 720. width is written even when the height then
// fails.
bool parseSize(const std::string& text, int* width, int* height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    auto side = [](const std::string& s, int* out) {
        char* end = nullptr;
        const long v = std::strtol(s.c_str(), &end, 10);
        if (s.empty() || *end != '\0' || v < 1 || v > kMaxOutputSide) return false;
        *out = static_cast<int>(v);
        return true;
    };
    return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

} // namespace

ParsedCommandLine parseRenderOptions(int argc, const char* const* argv,
                                     const std::string& defaultModule, RenderOptions* options) {
    // Options land in a local copy, so *options keeps its old value whenever the command line is
    // rejected.
    RenderOptions o;
    CLI::App app(kDescription, "panefill-render");
    app.footer(kExamples);
    app.get_formatter()->column_width(30);
    // Kept as text and parsed by parseSize after CLI11 is done, so a bad size gets kExitSize
    // rather than a usage error.
    std::string size;
    // Used only to catch --demo given together with inputs; whether the demo runs is decided by
    // o.demo(), that is, by both inputs being empty.
    bool demo = false;
    app.add_option("module", o.module, "the module to load (default: the one built with the tool)");
    app.add_option("--below", o.below,
                   "input 0, the layers below: a video, a still or name_%04d.png");
    app.add_option("--clip", o.clip, "input 1, the frame clip with see-through windows");
    app.add_option("-o,--output", o.outputs, "an output file; repeat for several");
    app.add_option("--explain", o.explain,
                   "write PICTURE.png showing which regions of the frame clip become windows and "
                   "why the others do not, and print a table of them (the frame at --at, else "
                   "the last)");
    app.add_flag("--demo", demo, "render the built-in demo (also what runs without inputs)");
    app.add_option("--demo-windows", o.demoWindows, "what the demo clip's windows are made of")
        ->check(CLI::IsMember({"alpha", "black", "white", "green"}));
    app.add_option("--set", o.sets, "set a parameter by name, e.g. \"Fit=Contain\"; repeatable");
    app.add_option("--frames", o.frames,
                   "render at most N frames (two stills: N frames, default 120)")
        ->check(CLI::Range(1, 10000000));
    app.add_option("--size", size, "output size WxH (default: the frame clip's size)");
    // Read as text and mapped to LayerFit after parsing; "fill" is the default.
    std::string belowFit = "fill";
    app.add_option("--below-fit", belowFit,
                   "how the video below takes the output's shape: fill (cropped), fit (whole, "
                   "between bars) or stretch")
        ->check(CLI::IsMember({"fill", "fit", "stretch"}));
    // Inverted into o.autorotate once parsing is done.
    bool noAutorotate = false;
    app.add_flag("--no-autorotate", noAutorotate,
                 "show pictures as stored, not turned upright by their rotation tag");
    app.add_option("--audio", o.audio,
                   "whose sound the videos carry: below, clip or none (default: the video "
                   "below's, else the clip's)")
        ->check(CLI::IsMember({"below", "clip", "none"}));
    app.add_option("--depth", o.depth,
                   "bits a channel through the module: 8 or 16 (default: 16 for inputs beyond 8 "
                   "bits into .png or .mov)")
        ->check(CLI::IsMember({8, 16}));
    app.add_option("--at", o.at,
                   "seconds: the frame a .png still takes (default: the last); rendering stops "
                   "there when only stills are written")
        ->check(CLI::Range(0.0, 1e9));
    app.add_option("--fps", o.fps,
                   "frames per second (default: the clip's, else the video's, else 30)")
        ->check(CLI::Range(0.001, 1000.0));
    app.add_flag("--loop", o.loop, "loop the shorter input instead of holding its last frame");
    app.add_flag("--side-by-side", o.sideBySide, "write frame clip | layers below | result");
    app.add_flag("-q,--quiet", o.quiet, "no progress and no notes, only warnings and errors");
    app.add_flag("--list-params", o.listParams, "print the module's parameters and exit");
    app.add_flag("--version", o.version, "print the module's identity and exit");

    // Starts as run false with kExitOk, so an early return for help exits with 0 and prints the
    // help text.
    ParsedCommandLine result;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.text = app.help();
        return result;
    } catch (const CLI::ParseError& e) {
        result.exitCode = kExitUsage;
        result.text = std::string(e.what()) + "\nRun with --help for the options.";
        return result;
    }
    // The IsMember check admits only these three words, and anything other than "fit" or "stretch"
    // becomes Fill.
    o.belowFit = belowFit == "fit"       ? LayerFit::Fit
                 : belowFit == "stretch" ? LayerFit::Stretch
                                         : LayerFit::Fill;
    o.autorotate = !noAutorotate;
    if (o.module.empty()) o.module = defaultModule;
    // Both the command line and defaultModule were empty.
    if (o.module.empty()) {
        result.exitCode = kExitUsage;
        result.text = "no module given";
        return result;
    }
    if (!size.empty() && !parseSize(size, &o.width, &o.height)) {
        result.exitCode = kExitSize;
        result.text = "bad size \"" + size + "\": expected WxH with sides from 1 to " +
                      std::to_string(kMaxOutputSide) + ", e.g. 1280x720";
        return result;
    }
    // Listing parameters or printing the version needs no inputs or outputs, so these checks are
    // skipped; the module and size checks above still apply.
    if (!o.listParams && !o.version) {
        // Without inputs the demo runs anyway, so --demo only matters here, where it conflicts
        // with --below or --clip.
        if (demo && !(o.below.empty() && o.clip.empty())) {
            result.exitCode = kExitUsage;
            result.text = "--demo renders the built-in inputs; leave out --below and --clip";
            return result;
        }
        if (!o.explain.empty()) {
            OutputKind kind;
            // No error text is asked for: a name outputKindFor rejects and a non-still kind get
            // the same message.
            if (!outputKindFor(o.explain, &kind, nullptr) || kind != OutputKind::Still) {
                result.exitCode = kExitUsage;
                result.text = "--explain " + o.explain +
                              ": the explanation is one picture; name it .png, e.g. --explain "
                              "why.png";
                return result;
            }
        }
        // Only the demo may run with neither -o nor --explain.
        if (o.outputs.empty() && o.explain.empty() && !o.demo()) {
            result.exitCode = kExitUsage;
            result.text = "say where to write the result: -o out.mp4 (or .mov, .webm, .png, "
                          "name_%04d.png)";
            return result;
        }
        // Each output name is checked in order, and the first bad one ends parsing with its own
        // error.
        for (const std::string& output : o.outputs) {
            OutputKind kind;
            std::string error;
            if (!outputKindFor(output, &kind, &error)) {
                result.exitCode = kExitUsage;
                result.text = error;
                return result;
            }
            // Only 16 is restricted; a depth of 0 or 8 passes for every kind.
            if (o.depth == 16 && !carriesDeepColour(kind)) {
                result.exitCode = kExitUsage;
                result.text = output + " holds 8 bits a channel; --depth 16 needs .png or .mov";
                return result;
            }
        }
        if (o.depth == 16 && o.sideBySide) {
            result.exitCode = kExitUsage;
            result.text = "the side-by-side picture is made at 8 bits a channel; leave out "
                          "--depth 16 or --side-by-side";
            return result;
        }
    }
    *options = std::move(o);
    // Reached only when every check passed and *options has been filled.
    result.run = true;
    return result;
}

} // namespace qxrender

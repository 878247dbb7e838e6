// The command line of panefill-render.
#pragma once

#include "exit_codes.h"
#include "inputs/layer_fit.h"

#include <string>
#include <vector>

namespace qxrender {

struct RenderOptions {
    std::string module;                // the module to load
    std::string below;                 // input 0; empty: the demo's video
    std::string clip;                  // input 1; empty: the demo's frame clip
    std::string demoWindows = "alpha"; // the demo clip's windows: alpha, black, white or green
    std::vector<std::string> outputs;
    std::string explain;           // a PNG: why each region of the frame clip is or is not a window
    std::vector<std::string> sets; // "Name=value", applied in order after instantiation
    int frames = 0;                // 0: as long as the inputs (120 for the demo)
    int width = 0;                 // 0: from the inputs
    int height = 0;
    double fps = 0; // 0: from the inputs
    LayerFit belowFit = LayerFit::Fill;
    bool autorotate = true;
    std::string audio; // below, clip or none; empty: the below's sound, else the clip's
    int depth = 0;     // bits a channel through the module: 8 or 16; 0: as the inputs need
    double at = -1;    // seconds: the frame a still output takes; below 0: the last
    bool loop = false;
    bool sideBySide = false;
    bool quiet = false;
    bool listParams = false;
    bool version = false;

    bool demo() const { return below.empty() && clip.empty(); }
};

// What to do after reading the command line: run, or exit at once with exitCode after printing
// text (help on stdout for code 0, an error with a hint on stderr otherwise).
struct ParsedCommandLine {
    bool run = false;
    int exitCode = kExitOk;
    std::string text;
};

// The largest output side: beyond it frames get too large for the GL and the codecs.
constexpr int kMaxOutputSide = 8192;

// Reads argv with CLI11. defaultModule (may be empty) is used when no module is given. Checks
// what can be checked without files: sizes, rates, output names and counts.
ParsedCommandLine parseRenderOptions(int argc, const char* const* argv,
                                     const std::string& defaultModule, RenderOptions* options);

} // namespace qxrender

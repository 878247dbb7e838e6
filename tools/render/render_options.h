// Command line of panefill-render.
#pragma once

#include <string>
#include <vector>

namespace qxrender {

struct RenderOptions {
    std::string module; // path of the module to load
    std::string outDir = "panefill-render";
    int frames = 120;
    int width = 1280;
    int height = 720;
    int every = 30;                // write frames every, 2·every, … and the last one
    std::vector<std::string> sets; // "Name=value", applied in order after instantiation
};

// Parses `panefill-render [module.so] [--demo] [--out DIR] [--frames N] [--size WxH]
// [--set Name=value]... [--every K]`. Returns false with error filled on an unknown option, a
// missing or malformed value, a non-positive number, or when no module is given and there is
// no default. defaultModule (may be empty) is used when no module is given.
bool parseRenderOptions(int argc, const char* const* argv, const std::string& defaultModule,
                        RenderOptions* options, std::string* error);

extern const char* const kRenderUsage;

} // namespace qxrender

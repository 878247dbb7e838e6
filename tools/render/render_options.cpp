#include "render_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qxrender {
namespace {

// Sizes past this are refused: one frame already needs width × height × 4 bytes several times.
constexpr long kMaxSide = 16384;

bool positive(const char* text, long limit, int* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || parsed <= 0 || parsed > limit) {
        return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

} // namespace

const char* const kRenderUsage =
    "usage: panefill-render [module.so] [--demo] [--out DIR] [--frames N] [--size WxH]\n"
    "                       [--set Name=value]... [--every K]\n";

bool parseRenderOptions(int argc, const char* const* argv, const std::string& defaultModule,
                        RenderOptions* options, std::string* error) {
    RenderOptions out;
    out.module = defaultModule;
    bool moduleGiven = false;
    auto fail = [error](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo") continue;
        const bool takesValue = arg == "--out" || arg == "--frames" || arg == "--size" ||
                                arg == "--set" || arg == "--every";
        if (!takesValue) {
            if (arg.rfind("--", 0) == 0) return fail("unknown option " + arg);
            if (moduleGiven) return fail("more than one module given: " + arg);
            out.module = arg;
            moduleGiven = true;
            continue;
        }
        if (i + 1 >= argc) return fail(arg + " needs a value");
        const char* value = argv[++i];
        if (arg == "--out") {
            out.outDir = value;
        } else if (arg == "--frames") {
            if (!positive(value, 1000000, &out.frames))
                return fail("bad frame count " + std::string(value));
        } else if (arg == "--every") {
            if (!positive(value, 1000000, &out.every))
                return fail("bad --every " + std::string(value));
        } else if (arg == "--set") {
            if (std::strchr(value, '=') == nullptr) return fail("--set expects Name=value");
            out.sets.emplace_back(value);
        } else {
            const std::string size = value;
            const size_t x = size.find('x');
            if (x == std::string::npos ||
                !positive(size.substr(0, x).c_str(), kMaxSide, &out.width) ||
                !positive(size.substr(x + 1).c_str(), kMaxSide, &out.height)) {
                return fail("bad size " + size + " (expected WxH, e.g. 1280x720)");
            }
        }
    }
    if (out.module.empty()) return fail("no module given");
    *options = std::move(out);
    return true;
}

} // namespace qxrender

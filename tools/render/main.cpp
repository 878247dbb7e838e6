// panefill-render: renders a frame clip over a video through the module on a headless GL
// context, as a live host would, and writes stills, image sequences or video.

#include "console.h"
#include "log_forwarding.h"
#include "render_job.h"
#include "render_options.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>

namespace {

// The module built alongside the tool.
const char* const kDefaultModule = PANEFILL_DEFAULT_MODULE;

} // namespace

int main(int argc, char** argv) {
    qxrender::RenderOptions options;
    const qxrender::ParsedCommandLine parsed =
        qxrender::parseRenderOptions(argc, argv, kDefaultModule, &options);
    if (!parsed.run) {
        if (parsed.exitCode == qxrender::kExitOk) {
            std::fputs(parsed.text.c_str(), stdout);
        } else {
            std::fprintf(stderr, "panefill-render: %s\n", parsed.text.c_str());
        }
        return parsed.exitCode;
    }
    // FFmpeg's own messages would break the progress line; the tool reports what matters.
    av_log_set_level(AV_LOG_FATAL);
    qxrender::Console console(options.quiet);
    qxhost::setLogSink([&console](const std::string& line) { console.moduleLog(line); });
    const int code = qxrender::runRender(options, console);
    qxhost::setLogSink({});
    return code;
}

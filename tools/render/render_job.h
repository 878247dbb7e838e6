// One run of panefill-render after its command line is read: load the module, open the inputs,
// render every frame through the module and write the outputs.
#pragma once

#include "console.h"
#include "render_options.h"

namespace qxrender {

// Returns the process's exit code (exit_codes.h); every failure is told on the console, and no
// output file is left behind by a failed run.
int runRender(const RenderOptions& options, Console& console);

} // namespace qxrender

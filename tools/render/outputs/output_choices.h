// What a run writes, decided before its first frame from the options and the inputs: the files,
// the output's size, its depth and the sound its videos carry.
#pragma once

#include "audio_encoder.h"
#include "console.h"
#include "inputs/picture_source.h"
#include "render_options.h"
#include "run_failure.h"

#include <string>
#include <vector>

namespace qxrender {

// The outputs asked for, else the demo's two in panefill-render/, each proved writable, as is
// --explain's picture.
bool chooseOutputPaths(const RenderOptions& o, std::vector<std::string>* paths,
                       RunFailure* failure);

// --size, else the frame clip's size (the video's for the demo), at most 4096 on its longer
// side; made even where H.264 is written.
bool chooseOutputSize(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip,
                      const std::vector<std::string>& paths, Console& console, int* width,
                      int* height, RunFailure* failure);

// Sixteen bits a channel when asked, or when an input holds more than 8 and an output keeps
// more; the side-by-side picture is made at 8.
bool chooseDeepColour(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip,
                      const std::vector<std::string>& paths, Console& console);

// The sound the videos carry: as --audio says, else the video below's, else the clip's.
AudioSource chooseSound(const RenderOptions& o, const SourceInfo& below, const SourceInfo& clip,
                        Console& console);

} // namespace qxrender

// The kinds of file the render tool writes, told by the name's extension.
#pragma once

#include <string>

namespace qxrender {

enum class OutputKind {
    Still,      // one PNG with alpha: the last picture written
    Sequence,   // numbered PNGs with alpha, the name holding a pattern such as %04d
    H264,       // .mp4: H.264 (libx264), yuv420p, flattened over black
    ProRes4444, // .mov: ProRes 4444 with alpha
    Vp9Alpha,   // .webm: VP9 with alpha (libvpx)
};

// The kind a file name asks for; false with error filled for an unknown extension.
bool outputKindFor(const std::string& path, OutputKind* kind, std::string* error);

// PNG (16 bits a channel) and ProRes 4444 (12 bits) keep more than 8 bits a channel.
bool carriesDeepColour(OutputKind kind);
// Video files carry sound; PNG files do not.
bool carriesSound(OutputKind kind);

} // namespace qxrender

/*
 * Maps a file name to an OutputKind by its extension, ignoring case, and tells which kinds keep
 * deep colour or sound. A .png is a sequence when the name holds a frame-number pattern and a
 * still otherwise.
 */
#include "output_kind.h"

// FFmpeg's headers need the C99 integer macros, which <cstdint> defines.
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qxrender {
namespace {

std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Passing unsigned char keeps tolower defined for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

bool outputKindFor(const std::string& path, OutputKind* kind, std::string* error) {
    const std::string ext = lowerExtension(path);
    char probe[4096];
    // For example, shot%04d.png gives a Sequence and shot.png a Still.
    const bool pattern = av_get_frame_filename(probe, sizeof probe, path.c_str(), 1) == 0;
    if (ext == ".png") {
        *kind = pattern ? OutputKind::Sequence : OutputKind::Still;
    } else if (ext == ".mp4") {
        *kind = OutputKind::H264;
    } else if (ext == ".mov") {
        *kind = OutputKind::ProRes4444;
    } else if (ext == ".webm") {
        *kind = OutputKind::Vp9Alpha;
    } else {
        if (error) {
            *error =
                "cannot tell what to write to " + path +
                ": use .png (a still, or a sequence with %04d in the name), .mp4, .mov or .webm";
        }
        return false;
    }
    return true;
}

bool carriesDeepColour(OutputKind kind) {
    // H264 and Vp9Alpha are held at 8 bits.
    return kind == OutputKind::Still || kind == OutputKind::Sequence ||
           kind == OutputKind::ProRes4444;
}

bool carriesSound(OutputKind kind) {
    return kind == OutputKind::H264 || kind == OutputKind::ProRes4444 ||
           kind == OutputKind::Vp9Alpha;
}

} // namespace qxrender

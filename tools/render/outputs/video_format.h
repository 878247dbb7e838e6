// How each kind of video file is written: container, encoders, pixel format and options.
#pragma once

#include "output_kind.h"

// FFmpeg's headers need the C99 integer macros, which <cstdint> defines.
#include <cstdint>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/pixfmt.h>
}

namespace qxrender {

// Options are "key=value" pairs joined by ':'.
struct VideoFormat {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixels;
    const char* soundEncoder;
    const char* encoderOptions;
    const char* muxerOptions;
};

// For H264, ProRes4444 and Vp9Alpha.
const VideoFormat& videoFormat(OutputKind kind);

// Options as FFmpeg takes them; the caller frees the dictionary.
AVDictionary* dictionaryOf(const char* pairs);

} // namespace qxrender

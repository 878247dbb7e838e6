/*
 * Holds the fixed container, video and sound encoders, pixel format and option strings for each
 * video kind. Each kind has a static table that is returned by reference. Also parses option
 * strings into FFmpeg dictionaries.
 */
#include "video_format.h"

namespace qxrender {

const VideoFormat& videoFormat(OutputKind kind) {
    static const VideoFormat h264{"mp4",
                                  "libx264",
                                  AV_PIX_FMT_YUV420P,
                                  "aac",
                                  "preset=veryfast:crf=18",
                                  "movflags=+faststart"};
    // QuickTime's colour atom carries the primaries, transfer and matrix players go by.
    static const VideoFormat prores{"mov",       "prores_ks",    AV_PIX_FMT_YUVA444P10LE,
                                    "pcm_s16le", "profile=4444", "movflags=+write_colr"};
    static const VideoFormat vp9{"webm",
                                 "libvpx-vp9",
                                 AV_PIX_FMT_YUVA420P,
                                 "libopus",
                                 "crf=24:b=0:deadline=realtime:cpu-used=8:row-mt=1",
                                 ""};
    // Any kind other than H264 and ProRes4444 gets the VP9 table.
    return kind == OutputKind::H264 ? h264 : kind == OutputKind::ProRes4444 ? prores : vp9;
}

AVDictionary* dictionaryOf(const char* pairs) {
    AVDictionary* dictionary = nullptr;
    // Pairs are split at ':' and each key from its value at '='; the empty muxer options of VP9
    // yield a dictionary with no entries.
    av_dict_parse_string(&dictionary, pairs, "=", ":", 0);
    return dictionary;
}

} // namespace qxrender

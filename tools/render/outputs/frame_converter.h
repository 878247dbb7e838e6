// The module's pictures turned into a video encoder's frames by a libavfilter chain: RGB in full
// range to the encoder's matrix, range and pixel format, the frames tagged as the stream is.
#pragma once

#include "ffmpeg_handles.h"
#include "filter_graph.h"
#include "picture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxrender {

// Thread-safety: none; one thread at a time.
class FrameConverter {
public:
    // straight: the codec keeps alpha and stores colour straight; otherwise the premultiplied
    // colour is taken as it is, which is exactly the picture flattened over black.
    explicit FrameConverter(bool straight) : straight_(straight) {}

    // Makes out (emptied first) picture in the pixel format, colour tags and time base of the
    // opened encoder codec.
    bool convert(const Picture& picture, const AVCodecContext& codec, AVFrame* out,
                 std::string* error);

private:
    bool wrap(const Picture& picture);

    const bool straight_;
    FilterGraph filters_;
    FrameHandle input_;
    std::vector<uint8_t> rows_;
};

} // namespace qxrender

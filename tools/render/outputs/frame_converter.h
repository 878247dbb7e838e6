// The module's pictures turned into a video encoder's frames: RGB in full range to the BT.709
// matrix in limited range, at the encoder's pixel format, as the stream is tagged.
#pragma once

#include "ffmpeg_handles.h"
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

    // Fills frame (allocated, writable, of the picture's size) from picture.
    bool convert(const Picture& picture, AVFrame* frame, std::string* error);

private:
    const bool straight_;
    ScaleContextHandle scale_;
    std::vector<uint8_t> rows_;
};

} // namespace qxrender

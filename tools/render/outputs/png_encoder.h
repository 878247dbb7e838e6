// PNG files through FFmpeg's PNG encoder: straight alpha, 8 or 16 bits a channel, tagged sRGB.
#pragma once

#include "ffmpeg_handles.h"
#include "picture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxrender {

// Thread-safety: none; one thread at a time.
class PngEncoder {
public:
    // The PNG file of picture (premultiplied, bottom row first) into bytes.
    bool encode(const Picture& picture, std::vector<uint8_t>* bytes, std::string* error);

private:
    bool open(const Picture& picture, AVPixelFormat format, std::string* error);

    CodecContextHandle codec_;
    FrameHandle frame_;
    PacketHandle packet_;
};

} // namespace qxrender

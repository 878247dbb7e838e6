// Pictures decoded from a file through FFmpeg: a still (PNG, JPEG, …), an image sequence named
// with a frame-number pattern ("name_%04d.png") or a video.
#pragma once

#include "ffmpeg_handles.h"
#include "picture_source.h"

#include <functional>
#include <memory>
#include <string>

namespace qxrender {

// Called with a sentence for people when the file is damaged but reading goes on.
using WarningSink = std::function<void(const std::string&)>;

// Alpha survives wherever the format carries it. VP8 and VP9 streams that declare alpha are
// decoded with libvpx, since FFmpeg's own decoders drop the alpha plane.
class MediaReader : public PictureSource {
public:
    // Opens the file and decodes its first picture, so that a file that opens but holds no
    // decodable picture fails here. Returns null with error filled.
    static std::unique_ptr<MediaReader> open(const std::string& path, WarningSink warn,
                                             std::string* error);

    const SourceInfo& info() const override { return info_; }
    void setOutputSize(int width, int height) override;
    Read read(Picture* picture, double* seconds, std::string* error) override;
    bool rewind(std::string* error) override;

private:
    MediaReader() = default;
    bool openFile(std::string* error);
    // Next decoded frame into frame_; End at the end of the stream, Failed on a hard error.
    Read decode(std::string* error);
    void convert(Picture* picture);

    std::string path_;
    WarningSink warn_;
    SourceInfo info_;
    InputFormatHandle format_;
    CodecContextHandle codec_;
    FrameHandle frame_;
    PacketHandle packet_;
    ScaleContextHandle scale_;
    int stream_ = -1;
    int outWidth_ = 0;
    int outHeight_ = 0;
    bool flushing_ = false; // the demuxer is done; draining the decoder
    bool pending_ = false;  // frame_ holds a decoded picture not yet delivered
    int64_t firstPts_ = AV_NOPTS_VALUE;
    double lastSeconds_ = -1;
    int badPackets_ = 0;
};

} // namespace qxrender

// Pictures decoded from a file through FFmpeg: a still (PNG, JPEG, …), an image sequence named
// with a frame-number pattern ("name_%04d.png") or a video.
#pragma once

#include "ffmpeg_handles.h"
#include "filter_graph.h"
#include "picture_source.h"

#include <functional>
#include <memory>
#include <string>

namespace qxrender {

// Called with a sentence for people when the file is damaged but reading goes on.
using WarningSink = std::function<void(const std::string&)>;

// Alpha survives wherever the format carries it. VP8 and VP9 streams that declare alpha are
// decoded with libvpx, since FFmpeg's own decoders drop the alpha plane. Pictures are
// conditioned by one chain of FFmpeg's filters: deinterlaced (bwdif) when the stream is
// interlaced, turned upright as players turn them (the display matrix, else the rotate tag),
// scaled and fitted to the output, converted to RGBA with FFmpeg's accurate conversion.
class MediaReader : public PictureSource {
public:
    // Opens the file and decodes its first picture, so that a file that opens but holds no
    // decodable picture fails here. autorotate: turn pictures upright by their stored rotation.
    // Returns null with error filled.
    static std::unique_ptr<MediaReader> open(const std::string& path, WarningSink warn,
                                             std::string* error, bool autorotate = true);

    const SourceInfo& info() const override { return info_; }
    void condition(const Conditioning& conditioning) override;
    Read read(Picture* picture, double* seconds, std::string* error) override;
    bool rewind(std::string* error) override;

private:
    MediaReader() = default;
    bool openFile(std::string* error);
    // Next decoded frame into frame_; End at the end of the stream, Failed on a hard error.
    Read decode(std::string* error);
    // The filters that turn a decoded frame like frame into a delivered picture.
    std::string filtersFor(const AVFrame& frame) const;
    void deliver(const AVFrame& filtered, Picture* picture) const;
    // The pixel format pictures are delivered in.
    AVPixelFormat delivered() const {
        return conditioning_.deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
    }

    std::string path_;
    WarningSink warn_;
    SourceInfo info_;
    Conditioning conditioning_;
    InputFormatHandle format_;
    CodecContextHandle codec_;
    FrameHandle frame_;
    FrameHandle filtered_;
    PacketHandle packet_;
    FilterGraph filters_;
    int stream_ = -1;
    int quarterTurns_ = 0;    // clockwise, to turn pictures upright
    std::string deinterlace_; // the deinterlacing filter; empty for progressive video
    bool sequence_ = false;   // an image sequence: no frame rate of its own
    bool flushing_ = false;   // the demuxer is done; draining the decoder
    bool pending_ = false;    // frame_ holds a decoded picture not yet filtered
    bool drained_ = false;    // the filters have been told the end
    int64_t firstPts_ = AV_NOPTS_VALUE;
    double lastSeconds_ = -1;
    int badPackets_ = 0;
};

} // namespace qxrender

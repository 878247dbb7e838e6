// Video files (H.264 .mp4, ProRes 4444 .mov, VP9 .webm) through FFmpeg's encoders and muxers,
// with the sound of an input beside the pictures.
#pragma once

#include "audio_encoder.h"
#include "ffmpeg_handles.h"
#include "frame_converter.h"
#include "media_writer.h"
#include "video_format.h"

#include <memory>
#include <string>

namespace qxrender {

// Thread-safety: none; all calls on one thread.
class VideoWriter : public MediaWriter {
public:
    VideoWriter(std::string path, OutputKind kind, double fps);
    ~VideoWriter() override;
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Opens the encoder and writes the file's header, with sound from audio when it has a path.
    bool open(int width, int height, const AudioSource& audio, std::string* error);

    bool write(const Picture& picture, std::string* error) override;
    bool finish(std::string* error) override;
    void abort() override;
    const std::string& path() const override { return path_; }
    int frames() const override { return static_cast<int>(pts_); }

private:
    struct FormatFreer {
        void operator()(AVFormatContext* c) const;
    };

    bool openEncoder(int width, int height, std::string* error);
    bool writeHeader(const AudioSource& audio, std::string* error);
    bool send(AVFrame* frame, std::string* error);
    bool fail(const std::string& what, std::string* error) const;
    bool failWriting(int code, std::string* error) const;

    std::string path_;
    OutputKind kind_;
    const VideoFormat& format_;
    double fps_;
    std::string temporary_;
    std::unique_ptr<AVFormatContext, FormatFreer> muxer_;
    AVStream* stream_ = nullptr;
    CodecContextHandle codec_;
    FrameHandle frame_;
    PacketHandle packet_;
    FrameConverter converter_;
    std::unique_ptr<AudioEncoder> audio_; // borrows muxer_, so it is released first
    int64_t pts_ = 0;
    bool done_ = false;
};

} // namespace qxrender

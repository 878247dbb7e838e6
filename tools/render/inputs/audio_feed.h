// The sound of an input, decoded and converted to what an output's encoder takes, laid over the
// output's time as the input's pictures are: each pass cut or padded to the pictures' length,
// then repeated when looping, else silence.
#pragma once

#include "ffmpeg_handles.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>

namespace qxrender {

// The samples an encoder takes.
struct AudioFormat {
    AVSampleFormat format = AV_SAMPLE_FMT_FLTP;
    int rate = 48000;
    int channels = 2; // 1 or 2
};

// Thread-safety: none; after open, every call on one thread (the encoding thread).
class AudioFeed {
public:
    // Opens the best audio stream of path. passSeconds: the length of one pass of the input's
    // pictures, which each pass of sound is cut or padded to; 0 or less keeps the sound's own
    // length. Returns null with error filled when there is no decodable sound.
    static std::unique_ptr<AudioFeed> open(const std::string& path, const AudioFormat& format,
                                           double passSeconds, bool loop, std::string* error);
    ~AudioFeed();
    AudioFeed(const AudioFeed&) = delete;
    AudioFeed& operator=(const AudioFeed&) = delete;

    // The channels a source of sourceChannels is encoded with: mono stays mono, more channels
    // are mixed down to stereo.
    static int outputChannels(int sourceChannels) { return sourceChannels == 1 ? 1 : 2; }

    // Fills frame's nb_samples samples (the frame allocated in the feed's format) with the next
    // sound; silence once the sound has ended and does not loop. False with error filled on a
    // decoding failure.
    bool read(AVFrame* frame, std::string* error);

private:
    AudioFeed() = default;
    bool openFile(std::string* error);
    // Decodes and converts more samples into the queue; false at the end of the stream.
    bool refill(std::string* error);

    struct ResamplerFreer {
        void operator()(SwrContext* s) const { swr_free(&s); }
    };
    struct FifoFreer {
        void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
    };

    std::string path_;
    AudioFormat format_;
    AVChannelLayout layout_{};
    int64_t passSamples_ = 0; // 0: the sound's own length
    bool loop_ = false;
    InputFormatHandle input_;
    CodecContextHandle codec_;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler_;
    std::unique_ptr<AVAudioFifo, FifoFreer> queue_;
    FrameHandle decoded_;
    PacketHandle packet_;
    int stream_ = -1;
    double videoStart_ = 0; // seconds of the first picture in the file's times
    int64_t lead_ = 0;      // samples the sound starts after the first picture (before: < 0)
    bool leadKnown_ = false;
    bool streamEnded_ = false;
    bool silent_ = false;  // the sound has ended for good
    int64_t passDone_ = 0; // samples delivered in this pass
};

} // namespace qxrender

// The sound stream of a video output: an input's sound fed through an encoder into the output's
// container, kept in step with the pictures written.
#pragma once

#include "inputs/audio_feed.h"

#include <memory>
#include <string>

namespace qxrender {

// Where an output's sound comes from.
struct AudioSource {
    std::string path; // the input file; empty: no sound
    int rate = 48000; // the source's sample rate and channel count
    int channels = 2;
    double passSeconds = 0; // one pass of the input's pictures (see AudioFeed)
    bool loop = false;
};

// Ownership: borrows the output's format context, which must outlive it. Thread-safety: none;
// every call on one thread.
class AudioEncoder {
public:
    // Adds a stream encoded with encoderName ("aac", "pcm_s16le", "libopus") to output before
    // its header is written. Returns null with error filled.
    static std::unique_ptr<AudioEncoder> create(AVFormatContext* output, const char* encoderName,
                                                const AudioSource& source, std::string* error);

    // Encodes the sound up to seconds of output time (whole encoder frames; all of it, then
    // the encoder drained, when last). False with error filled.
    bool encodeTo(double seconds, bool last, std::string* error);

private:
    AudioEncoder() = default;
    bool send(AVFrame* frame, std::string* error);

    AVFormatContext* output_ = nullptr;
    AVStream* stream_ = nullptr;
    CodecContextHandle codec_;
    FrameHandle frame_;
    PacketHandle packet_;
    std::unique_ptr<AudioFeed> feed_;
    int frameSamples_ = 0;
    int64_t samples_ = 0; // encoded so far
};

} // namespace qxrender

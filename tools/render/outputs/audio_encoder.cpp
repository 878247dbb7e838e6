/*
 * Adds one sound stream to an output container and feeds it from an input's sound. create picks a
 * sample format and rate the encoder takes, opens an AudioFeed for that format and opens the
 * codec, then allocates one reusable frame sized to the codec's frame size. encodeTo fills that
 * frame from the feed, stamps it and hands it to send, which writes every packet the encoder has
 * ready into the output. samples_ counts the samples sent and serves as each frame's pts in the
 * 1/rate time base. create must run before the output's header is written, and encodeTo with last
 * set drains the encoder, so it comes once, at the end.
 */
#include "audio_encoder.h"

#include <cmath>

namespace qxrender {
namespace {

// Samples a frame for encoders that take any number (PCM).
constexpr int kAnyFrameSamples = 1024;

// The source's rate where the encoder takes it, else the encoder's lowest above it, else its
// highest (Opus takes 48 kHz alone).
int chooseRate(const AVCodec& encoder, int rate) {
    // No list means the encoder takes any rate, so the source's stands.
    if (encoder.supported_samplerates == nullptr) return rate;
    int above = 0, highest = 0;
    // The list ends with a 0 entry.
    for (const int* r = encoder.supported_samplerates; *r != 0; ++r) {
        if (*r == rate) return rate;
        // Keeps the smallest rate above the source. With {8000, 44100, 48000}, a source of 32000
        // gets 44100; a source of 96000 has none above and gets the highest, 48000.
        if (*r > rate && (above == 0 || *r < above)) above = *r;
        if (*r > highest) highest = *r;
    }
    return above > 0 ? above : highest;
}

// Float samples, planar or packed, win in the encoder's list order; failing both, the encoder's
// first format is taken.
AVSampleFormat chooseFormat(const AVCodec& encoder) {
    if (encoder.sample_fmts == nullptr) return AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = encoder.sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT) return *f;
    }
    return encoder.sample_fmts[0];
}

} // namespace

std::unique_ptr<AudioEncoder> AudioEncoder::create(AVFormatContext* output, const char* encoderName,
                                                   const AudioSource& source, std::string* error) {
    // Returns null, which converts to the empty unique_ptr that create returns.
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return nullptr;
    };
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (encoder == nullptr) return fail(std::string("FFmpeg has no ") + encoderName);
    std::unique_ptr<AudioEncoder> e(new AudioEncoder());
    e->output_ = output;
    AudioFormat format;
    format.format = chooseFormat(*encoder);
    format.rate = chooseRate(*encoder, source.rate);
    format.channels = AudioFeed::outputChannels(source.channels);
    // open is handed error, so the message comes from the feed.
    e->feed_ = AudioFeed::open(source.path, format, source.passSeconds, source.loop, error);
    if (!e->feed_) return nullptr;

    e->stream_ = avformat_new_stream(output, nullptr);
    e->codec_.reset(avcodec_alloc_context3(encoder));
    e->frame_.reset(av_frame_alloc());
    e->packet_.reset(av_packet_alloc());
    if (!e->stream_ || !e->codec_ || !e->frame_ || !e->packet_) return fail("out of memory");
    AVCodecContext& codec = *e->codec_;
    codec.sample_fmt = format.format;
    codec.sample_rate = format.rate;
    av_channel_layout_default(&codec.ch_layout, format.channels);
    // With a time base of 1/rate, a pts counts samples: at 48000 Hz, pts 1024 is 1024/48000 s.
    codec.time_base = {1, format.rate};
    // 96 kb/s for mono, 192 kb/s for any other channel count.
    codec.bit_rate = format.channels == 1 ? 96000 : 192000;
    // Must be set before avcodec_open2, so the codec puts its headers in extradata for containers
    // that keep them there.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(&codec, encoder, nullptr);
    if (rc < 0)
        return fail(std::string("cannot open ") + encoderName + " (" + avErrorText(rc) + ")");
    // Copied after opening, so that the stream's parameters include what opening set.
    avcodec_parameters_from_context(e->stream_->codecpar, &codec);
    e->stream_->time_base = codec.time_base;

    // A frame_size of 0 means the encoder takes any count, as PCM does.
    e->frameSamples_ = codec.frame_size > 0 ? codec.frame_size : kAnyFrameSamples;
    AVFrame& frame = *e->frame_;
    frame.format = codec.sample_fmt;
    frame.sample_rate = codec.sample_rate;
    av_channel_layout_copy(&frame.ch_layout, &codec.ch_layout);
    frame.nb_samples = e->frameSamples_;
    if (av_frame_get_buffer(&frame, 0) < 0) return fail("out of memory");
    return e;
}

bool AudioEncoder::encodeTo(double seconds, bool last, std::string* error) {
    // For example, 2.5 s at 48000 Hz gives a target of 120000 samples.
    const int64_t target = std::llround(seconds * codec_->sample_rate);
    while (samples_ < target) {
        const int64_t left = target - samples_;
        // The encoder's frames are whole but for the last one.
        if (left < frameSamples_ && !last) break;
        // The encoder may still hold a reference to the buffer from the previous send; this gives
        // the frame a buffer it can fill.
        if (av_frame_make_writable(frame_.get()) < 0) {
            if (error) *error = "out of memory";
            return false;
        }
        // Every frame is full except a last, short one: 300 samples left at the end with frames of
        // 1024 gives a frame of 300.
        frame_->nb_samples = static_cast<int>(left < frameSamples_ ? left : frameSamples_);
        if (!feed_->read(frame_.get(), error)) return false;
        frame_->pts = samples_;
        samples_ += frame_->nb_samples;
        if (!send(frame_.get(), error)) return false;
    }
    // Without last, the leftover stays for the next call: a target of 120000 in frames of 1024
    // sends 117 frames (119808 samples) and leaves 192. With last, a null frame drains the
    // encoder.
    return !last || send(nullptr, error);
}

// A null frame asks the encoder to drain. The loop takes packets until the encoder wants more
// input (EAGAIN) or has none left (EOF).
bool AudioEncoder::send(AVFrame* frame, std::string* error) {
    int rc = avcodec_send_frame(codec_.get(), frame);
    if (rc < 0) {
        if (error) *error = "sound encoding failed (" + avErrorText(rc) + ")";
        return false;
    }
    for (;;) {
        rc = avcodec_receive_packet(codec_.get(), packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            if (error) *error = "sound encoding failed (" + avErrorText(rc) + ")";
            return false;
        }
        // Packets come in the codec's 1/rate time base; the stream's time base can differ once the
        // header is written, so they are rescaled.
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        rc = av_interleaved_write_frame(output_, packet_.get());
        if (rc < 0) {
            if (error) *error = "cannot write sound (" + avErrorText(rc) + ")";
            return false;
        }
    }
}

} // namespace qxrender

/*
 * Supplies decoded sound in a fixed sample format, rate and channel count, lined up with the
 * file's first picture. open prepares the queue and calls openFile, which opens the file, decoder
 * and resampler. read fills a caller's frame from a FIFO, calling refill to decode more. It pads
 * or drops samples to match the lead against the pictures, and cuts the sound into passes of
 * passSeconds. At a pass's end it either reopens the file to loop or turns to silence, after which
 * every read is silence.
 */
#include "audio_feed.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <climits>
#include <cmath>

namespace qxrender {
namespace {

// Decoding errors in a row before the sound is taken as ended.
constexpr int kMaxBadFramesInARow = 64;

// The frame's sample pointers moved on by offset samples.
void offsetPointers(const AVFrame& frame, int offset, uint8_t** out) {
    // Planar formats move each channel's plane by offset samples; packed formats have one plane
    // moved by offset × channels samples, so packed stereo float at offset 100 moves 100*4*2 = 800
    // bytes.
    const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame.format));
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame.format));
    const int channels = frame.ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    for (int p = 0; p < planes; ++p)
        out[p] = frame.extended_data[p] +
                 static_cast<ptrdiff_t>(offset) * bytes * (planar ? 1 : channels);
}

} // namespace

std::unique_ptr<AudioFeed> AudioFeed::open(const std::string& path, const AudioFormat& format,
                                           double passSeconds, bool loop, std::string* error) {
    std::unique_ptr<AudioFeed> feed(new AudioFeed());
    feed->path_ = path;
    feed->format_ = format;
    av_channel_layout_default(&feed->layout_, format.channels);
    // Rounded to the nearest sample: 2.5 s at 48000 Hz gives 120000; zero or less means no pass
    // length.
    feed->passSamples_ =
        passSeconds > 0 ? static_cast<int64_t>(passSeconds * format.rate + 0.5) : 0;
    feed->loop_ = loop;
    feed->decoded_.reset(av_frame_alloc());
    feed->packet_.reset(av_packet_alloc());
    // The FIFO starts with room for 4096 samples and grows as it is written.
    feed->queue_.reset(av_audio_fifo_alloc(format.format, format.channels, 4096));
    if (!feed->decoded_ || !feed->packet_ || !feed->queue_) {
        if (error) *error = "out of memory";
        return nullptr;
    }
    if (!feed->openFile(error)) return nullptr;
    return feed;
}

AudioFeed::~AudioFeed() {
    av_channel_layout_uninit(&layout_);
}

bool AudioFeed::openFile(std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = path_ + ": " + what;
        return false;
    };
    // On a reopen for looping, the old decoder and resampler are released before the file they
    // read from.
    codec_.reset();
    resampler_.reset();
    input_.reset();
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, path_.c_str(), nullptr, nullptr);
    if (rc < 0) return fail("cannot be opened (" + avErrorText(rc) + ")");
    input_.reset(raw);
    rc = avformat_find_stream_info(input_.get(), nullptr);
    if (rc < 0) return fail("cannot read stream information (" + avErrorText(rc) + ")");
    stream_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_ < 0) return fail("holds no sound");
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        // Other streams are discarded so av_read_frame does not hand out their packets.
        if (static_cast<int>(i) != stream_) input_->streams[i]->discard = AVDISCARD_ALL;
    }
    // The sound's times count from the first picture's, as the pictures' do.
    const int video = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    videoStart_ = 0;
    if (video >= 0 && input_->streams[video]->start_time != AV_NOPTS_VALUE) {
        videoStart_ =
            input_->streams[video]->start_time * av_q2d(input_->streams[video]->time_base);
    }
    // The lead is measured again from the first decoded frame after each opening.
    lead_ = 0;
    leadKnown_ = false;
    const AVCodecParameters& parameters = *input_->streams[stream_]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    if (decoder == nullptr) {
        return fail(std::string("no decoder for its sound (") +
                    avcodec_get_name(parameters.codec_id) + ")");
    }
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), &parameters) < 0) {
        return fail("cannot set up the sound's decoder");
    }
    codec_->pkt_timebase = input_->streams[stream_]->time_base;
    rc = avcodec_open2(codec_.get(), decoder, nullptr);
    if (rc < 0) return fail("cannot open the sound's decoder (" + avErrorText(rc) + ")");
    // A decoder that gives only a channel count gets the default layout for it, which the
    // resampler needs.
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = codec_->ch_layout.nb_channels;
        av_channel_layout_uninit(&codec_->ch_layout);
        av_channel_layout_default(&codec_->ch_layout, channels);
    }
    SwrContext* swr = nullptr;
    // Converts from the decoder's layout, format and rate to the feed's.
    rc = swr_alloc_set_opts2(&swr, &layout_, format_.format, format_.rate, &codec_->ch_layout,
                             codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
    resampler_.reset(swr);
    if (rc >= 0) rc = swr_init(resampler_.get());
    if (rc < 0) return fail("cannot convert its sound (" + avErrorText(rc) + ")");
    streamEnded_ = false;
    return true;
}

bool AudioFeed::refill(std::string* error) {
    FrameHandle converted(av_frame_alloc());
    if (!converted) {
        if (error) *error = "out of memory";
        return false;
    }
    converted->format = format_.format;
    converted->sample_rate = format_.rate;
    av_channel_layout_copy(&converted->ch_layout, &layout_);
    int bad = 0;
    for (;;) {
        int rc = avcodec_receive_frame(codec_.get(), decoded_.get());
        if (rc == 0) {
            // The first frame's time against the first picture's gives the lead in output samples:
            // sound from 0.5 s with pictures from 0.0 s at 48000 Hz gives 24000; a first frame
            // without a timestamp leaves the lead 0.
            if (!leadKnown_ && decoded_->best_effort_timestamp != AV_NOPTS_VALUE) {
                const double start =
                    decoded_->best_effort_timestamp * av_q2d(input_->streams[stream_]->time_base);
                lead_ = std::llround((start - videoStart_) * format_.rate);
            }
            leadKnown_ = true;
            // One decoded frame is converted and queued per call, then refill returns.
            rc = swr_convert_frame(resampler_.get(), converted.get(), decoded_.get());
            av_frame_unref(decoded_.get());
            if (rc < 0) {
                if (error) *error = path_ + ": its sound cannot be converted";
                return false;
            }
            av_audio_fifo_write(queue_.get(), reinterpret_cast<void**>(converted->extended_data),
                                converted->nb_samples);
            return true;
        }
        // The decoder is drained: the resampler's delayed samples are queued and the stream is
        // marked ended.
        if (rc == AVERROR_EOF) {
            // What the resampler still holds.
            if (swr_convert_frame(resampler_.get(), converted.get(), nullptr) >= 0 &&
                converted->nb_samples > 0) {
                av_audio_fifo_write(queue_.get(),
                                    reinterpret_cast<void**>(converted->extended_data),
                                    converted->nb_samples);
            }
            streamEnded_ = true;
            return true;
        }
        // A damaged frame: decoders recover at the next one; a long run of them ends the sound.
        if (rc != AVERROR(EAGAIN) && ++bad > kMaxBadFramesInARow) {
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        rc = av_read_frame(input_.get(), packet_.get());
        // At the file's end or on a read error the decoder is sent the end, so later receives
        // drain it to AVERROR_EOF.
        if (rc < 0) {
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        // Packets of other streams are dropped.
        if (packet_->stream_index == stream_) avcodec_send_packet(codec_.get(), packet_.get());
        av_packet_unref(packet_.get());
    }
}

bool AudioFeed::read(AVFrame* frame, std::string* error) {
    const int want = frame->nb_samples;
    int filled = 0;
    uint8_t* at[AV_NUM_DATA_POINTERS] = {};
    while (filled < want) {
        // Without a pass length the pass never runs out.
        const int64_t passLeft = passSamples_ > 0 ? passSamples_ - passDone_ : INT64_MAX;
        const bool queueEmpty = av_audio_fifo_size(queue_.get()) == 0;
        // A pass ends at its length or, with no length set, when the stream is used up.
        const bool passOver = passLeft == 0 || (queueEmpty && streamEnded_ && passSamples_ == 0);
        if (passOver) {
            // A pass that gave nothing would repeat nothing for ever.
            if (!loop_ || passDone_ == 0) {
                silent_ = true;
            } else {
                // Looping reopens the file and empties the queue; openFile resets the lead, so
                // each pass is aligned as the first was.
                if (!openFile(error)) return false;
                av_audio_fifo_reset(queue_.get());
                passDone_ = 0;
                continue;
            }
        }
        offsetPointers(*frame, filled, at);
        if (silent_ || (queueEmpty && streamEnded_)) {
            // Silence: for good, or to the end of a pass the sound is shorter than.
            const int n = static_cast<int>(silent_ ? want - filled
                                                   : std::min<int64_t>(want - filled, passLeft));
            av_samples_set_silence(at, 0, n, format_.channels, format_.format);
            filled += n;
            if (!silent_) passDone_ += n;
            continue;
        }
        if (queueEmpty) {
            if (!refill(error)) return false;
            continue;
        }
        // Lead silence counts toward the pass and is limited by what is left of it.
        if (lead_ > 0) {
            // The sound starts after the first picture: silence until it does.
            const int n = static_cast<int>(
                std::min<int64_t>({lead_, static_cast<int64_t>(want - filled), passLeft}));
            av_samples_set_silence(at, 0, n, format_.channels, format_.format);
            lead_ -= n;
            filled += n;
            passDone_ += n;
            continue;
        }
        if (lead_ < 0) {
            // It starts before: what comes before the first picture is left out.
            const int n =
                static_cast<int>(std::min<int64_t>(-lead_, av_audio_fifo_size(queue_.get())));
            // Drops only what is queued now; the rest of a negative lead is dropped after later
            // refills.
            av_audio_fifo_drain(queue_.get(), n);
            lead_ += n;
            continue;
        }
        // Copies as much as the queue, the frame and the pass allow.
        const int n = static_cast<int>(
            std::min<int64_t>({static_cast<int64_t>(av_audio_fifo_size(queue_.get())),
                               static_cast<int64_t>(want - filled), passLeft}));
        av_audio_fifo_read(queue_.get(), reinterpret_cast<void**>(at), n);
        filled += n;
        passDone_ += n;
    }
    return true;
}

} // namespace qxrender

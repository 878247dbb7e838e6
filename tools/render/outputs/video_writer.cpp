/*
 * Writes one video file through FFmpeg. open creates the muxer for a temporary file name, the
 * video encoder and, when asked, an audio encoder, then writes the header. write converts each
 * picture to the encoder's pixel format, numbers it with a frame count as pts and sends it. finish
 * flushes sound and video, writes the trailer and commits the temporary file to path_. open must
 * precede write and finish. abort, also run by the destructor when finish has not succeeded,
 * releases the muxer and deletes the temporary file and a committed one.
 */
#include "video_writer.h"

#include "output_files.h"

#include <filesystem>

namespace qxrender {

// Closes the output file only when writeHeader opened it, then frees the context with its streams.
void VideoWriter::FormatFreer::operator()(AVFormatContext* c) const {
    if (c->pb != nullptr) avio_closep(&c->pb);
    avformat_free_context(c);
}

// format_ refers to one of videoFormat's static tables, so the reference stays valid for the
// writer's whole life.
VideoWriter::VideoWriter(std::string path, OutputKind kind, double fps)
    : path_(std::move(path)), kind_(kind), format_(videoFormat(kind)), fps_(fps),
      converter_(kind != OutputKind::H264) {}

// A writer destroyed without a successful finish removes what it wrote.
VideoWriter::~VideoWriter() {
    if (!done_) abort();
}

bool VideoWriter::open(int width, int height, const AudioSource& audio, std::string* error) {
    // yuv420p halves the chroma both ways, so odd sizes are refused before anything is created.
    if (kind_ == OutputKind::H264 && (width % 2 != 0 || height % 2 != 0)) {
        return fail("H.264 in yuv420p needs an even width and height, not " +
                        std::to_string(width) + "x" + std::to_string(height),
                    error);
    }
    // All writing goes to the temporary name; only commit in finish moves it to path_, so a failed
    // run leaves nothing half-written at path_.
    temporary_ = temporaryName(path_);
    AVFormatContext* raw = nullptr;
    // The muxer is chosen by name and only records the file name; the file itself is opened in
    // writeHeader.
    if (avformat_alloc_output_context2(&raw, nullptr, format_.muxer, temporary_.c_str()) < 0) {
        return fail(std::string("no ") + format_.muxer + " muxer", error);
    }
    muxer_.reset(raw);
    return openEncoder(width, height, error) && writeHeader(audio, error);
}

bool VideoWriter::openEncoder(int width, int height, std::string* error) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(format_.encoder);
    if (encoder == nullptr) return fail(std::string("FFmpeg has no ") + format_.encoder, error);
    stream_ = avformat_new_stream(muxer_.get(), nullptr);
    codec_.reset(avcodec_alloc_context3(encoder));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!stream_ || !codec_ || !frame_ || !packet_) return fail("out of memory", error);
    // fps as a fraction with a denominator of at most one million: 25 gives 25/1, 29.97 gives
    // 2997/100. The codec time base is its inverse, so one pts step is one frame.
    const AVRational rate = av_d2q(fps_, 1000000);
    codec_->width = width;
    codec_->height = height;
    codec_->pix_fmt = format_.pixels;
    codec_->time_base = av_inv_q(rate);
    codec_->framerate = rate;
    // Limited-range BT.709 tags, which avcodec_parameters_from_context below carries into the
    // stream for the muxer.
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_BT709;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_BT709;
    // Containers that keep codec headers globally need the encoder to put them in extradata.
    if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = dictionaryOf(format_.encoderOptions);
    const int rc = avcodec_open2(codec_.get(), encoder, &options);
    // avcodec_open2 leaves unused entries in the dictionary, so it is freed whether or not opening
    // succeeded.
    av_dict_free(&options);
    if (rc < 0) {
        return fail("cannot open " + std::string(format_.encoder) + " (" + avErrorText(rc) + ")",
                    error);
    }
    // Copied only after opening, once the encoder has set its final parameters and extradata.
    avcodec_parameters_from_context(stream_->codecpar, codec_.get());
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = rate;
    return true;
}

bool VideoWriter::writeHeader(const AudioSource& audio, std::string* error) {
    if (!audio.path.empty()) {
        // The audio stream has to exist before the header is written.
        audio_ = AudioEncoder::create(muxer_.get(), format_.soundEncoder, audio, error);
        if (!audio_) return false;
    }
    int rc = avio_open(&muxer_->pb, temporary_.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return failWriting(rc, error);
    AVDictionary* muxing = dictionaryOf(format_.muxerOptions);
    rc = avformat_write_header(muxer_.get(), &muxing);
    av_dict_free(&muxing);
    // failWriting returns false, so the result is false exactly when rc is negative.
    return rc >= 0 || failWriting(rc, error);
}

bool VideoWriter::write(const Picture& picture, std::string* error) {
    if (!converter_.convert(picture, *codec_, frame_.get(), error)) return false;
    // After frame n is sent, pts_ is n + 1, which frames() reports.
    frame_->pts = pts_++;
    if (!send(frame_.get(), error)) return false;
    // Sound is encoded up to the end time of the pictures sent so far: after the 25th picture at
    // 25 fps, up to 1 second.
    return !audio_ || audio_->encodeTo(pts_ / fps_, false, error);
}

bool VideoWriter::finish(std::string* error) {
    // Sound first, flagged as its last call, then a null frame drains the video encoder's delayed
    // packets.
    if (audio_ && !audio_->encodeTo(pts_ / fps_, true, error)) return false;
    if (!send(nullptr, error)) return false;
    int rc = av_write_trailer(muxer_.get());
    // Closing the file can report write errors the trailer did not, so it counts as part of
    // finishing.
    if (rc >= 0) rc = avio_closep(&muxer_->pb);
    if (rc < 0) return failWriting(rc, error);
    // audio_ goes before muxer_, which it borrows; the file must be closed before commit renames
    // it.
    audio_.reset();
    muxer_.reset();
    if (!commit(temporary_, path_, error)) return false;
    done_ = true;
    return true;
}

void VideoWriter::abort() {
    audio_.reset();
    muxer_.reset();
    std::error_code ec;
    if (!temporary_.empty()) std::filesystem::remove(temporary_, ec);
    if (done_) std::filesystem::remove(path_, ec);
    done_ = false;
}

bool VideoWriter::send(AVFrame* frame, std::string* error) {
    int rc = avcodec_send_frame(codec_.get(), frame);
    if (rc < 0) return fail("encoding failed (" + avErrorText(rc) + ")", error);
    for (;;) {
        rc = avcodec_receive_packet(codec_.get(), packet_.get());
        // EAGAIN means the encoder wants more input, and EOF follows the null flush once it is
        // drained; both end the loop successfully.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return fail("encoding failed (" + avErrorText(rc) + ")", error);
        // From the codec's 1/fps ticks to the stream's time base, which avformat_write_header may
        // have changed from the one set in openEncoder.
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        rc = av_interleaved_write_frame(muxer_.get(), packet_.get());
        if (rc < 0) return failWriting(rc, error);
    }
}

bool VideoWriter::fail(const std::string& what, std::string* error) const {
    if (error) *error = what;
    return false;
}

bool VideoWriter::failWriting(int code, std::string* error) const {
    return fail("cannot write " + path_ + " (" + avErrorText(code) + ")", error);
}

} // namespace qxrender

/*
 * Reads pictures from a media file with FFmpeg. openFile opens the container, keeps only the best
 * video stream, chooses a decoder and reads rate and duration. open also decodes the first picture
 * and leaves it pending in frame_, so read returns that picture before decoding more. decode
 * alternates between taking frames from the decoder and feeding it packets, and drains the decoder
 * at the end of the file. read stamps each picture with a time that never runs backwards, then
 * convert scales it to RGBA bottom row first. rewind reopens the file and resets that state.
 */
#include "media_reader.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace qxrender {
namespace {

// A damaged stream may hold a run of bad packets; this many in a row means there is no more
// picture to be had.
constexpr int kMaxBadPacketsInARow = 64;

// An unknown format has no descriptor and counts as having no alpha.
bool formatHasAlpha(int format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

// libvpx is chosen only for VP8 or VP9 whose alpha_mode metadata is exactly "1"; when that decoder
// is not in the build, FFmpeg's default decoder for the codec is used.
const AVCodec* chooseDecoder(const AVStream& stream) {
    const AVCodecID id = stream.codecpar->codec_id;
    const AVDictionaryEntry* alpha = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    if ((id == AV_CODEC_ID_VP8 || id == AV_CODEC_ID_VP9) && alpha != nullptr &&
        std::string(alpha->value) == "1") {
        if (const AVCodec* vpx =
                avcodec_find_decoder_by_name(id == AV_CODEC_ID_VP9 ? "libvpx-vp9" : "libvpx")) {
            return vpx;
        }
    }
    return avcodec_find_decoder(id);
}

} // namespace

std::unique_ptr<MediaReader> MediaReader::open(const std::string& path, WarningSink warn,
                                               std::string* error) {
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<MediaReader> reader(new MediaReader());
    reader->path_ = path;
    reader->warn_ = std::move(warn);
    if (!reader->openFile(error)) return nullptr;
    // The first picture tells whether the stream really carries alpha (libvpx reports it only
    // once decoding) and proves that the file decodes at all.
    const Read first = reader->decode(error);
    // On Failed, decode has already filled error.
    if (first == Read::Failed) return nullptr;
    if (first == Read::End) {
        if (error) *error = path + ": no picture could be decoded";
        return nullptr;
    }
    // The decoded picture stays in frame_ for the first read, so the first picture is not lost.
    reader->pending_ = true;
    SourceInfo& info = reader->info_;
    info.width = reader->frame_->width;
    info.height = reader->frame_->height;
    info.hasAlpha = formatHasAlpha(reader->frame_->format);
    // Single image files come through FFmpeg's image demuxers; a name with a frame-number
    // pattern is a sequence, and animated formats have demuxers of their own.
    const std::string demuxer = reader->format_->iformat->name;
    char probe[4096];
    // av_get_frame_filename returns 0 only when the path holds a frame-number pattern it can fill
    // in, so "name_%04d.png" counts as a sequence and "name.png" does not.
    const bool pattern = av_get_frame_filename(probe, sizeof probe, path.c_str(), 1) == 0;
    // A still is a plain name read by the image2 demuxer or by one whose name ends in "_pipe",
    // such as "png_pipe".
    info.still =
        !pattern && (demuxer == "image2" ||
                     (demuxer.size() > 5 && demuxer.compare(demuxer.size() - 5, 5, "_pipe") == 0));
    if (info.still) info.duration = 0;
    const char* formatName =
        av_get_pix_fmt_name(static_cast<AVPixelFormat>(reader->frame_->format));
    char text[256];
    // The rate is cut to six characters, so 29.97003 fps prints as "29.970 fps"; the temporary
    // string lives until the snprintf call returns.
    std::snprintf(
        text, sizeof text, "%s (%s), %dx%d %s, %s", reader->codec_->codec->name,
        reader->format_->iformat->name, info.width, info.height, formatName ? formatName : "?",
        info.fps > 0 ? (std::to_string(info.fps).substr(0, 6) + " fps").c_str() : "no frame rate");
    info.description = text;
    return reader;
}

bool MediaReader::openFile(std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = path_ + ": " + what;
        return false;
    };
    // Releasing the old contexts first lets rewind reuse this method on an open reader.
    format_.reset();
    codec_.reset();
    // A sequence pattern names no file itself; a plain name must exist.
    char first[4096];
    const bool pattern = av_get_frame_filename(first, sizeof first, path_.c_str(), 1) == 0;
    std::error_code ec;
    // With the error_code overloads a path that cannot be checked reads as not existing instead of
    // throwing.
    if (!pattern && !std::filesystem::exists(path_, ec)) return fail("no such file");
    if (!pattern && std::filesystem::is_directory(path_, ec)) return fail("is a directory");

    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, path_.c_str(), nullptr, nullptr);
    if (rc < 0) return fail("cannot be opened as media (" + avErrorText(rc) + ")");
    format_.reset(raw);
    rc = avformat_find_stream_info(format_.get(), nullptr);
    if (rc < 0) return fail("cannot read stream information (" + avErrorText(rc) + ")");
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) return fail("holds no picture or video stream");
    AVStream* stream = format_->streams[stream_];
    // The demuxer drops packets of discarded streams; decode still skips any that arrive.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
    }

    const AVCodec* decoder = chooseDecoder(*stream);
    if (decoder == nullptr) {
        return fail(std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
    }
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0) {
        return fail("cannot set up the decoder");
    }
    // The decoder needs the stream's time base to read packet timestamps.
    codec_->pkt_timebase = stream->time_base;
    rc = avcodec_open2(codec_.get(), decoder, nullptr);
    if (rc < 0) return fail("cannot open the decoder (" + avErrorText(rc) + ")");

    const AVRational rate = av_guess_frame_rate(format_.get(), stream, nullptr);
    // A rate counts only with a positive numerator and denominator; non-finite values or rates
    // above 1000 fps count as unknown.
    info_.fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    if (!std::isfinite(info_.fps) || info_.fps > 1000) info_.fps = 0;
    // The stream's duration is in its own time base, so 900 ticks at 1/30 is 30 s; otherwise the
    // container's duration, in AV_TIME_BASE units, is used.
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        info_.duration = stream->duration * av_q2d(stream->time_base);
    } else if (format_->duration > 0) {
        info_.duration = format_->duration / static_cast<double>(AV_TIME_BASE);
    }
    // The frame and packet are allocated once and reused across rewinds.
    if (!frame_) frame_.reset(av_frame_alloc());
    if (!packet_) packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_) return fail("out of memory");
    // Decoding state starts over for a fresh open or a rewind.
    flushing_ = false;
    pending_ = false;
    firstPts_ = AV_NOPTS_VALUE;
    lastSeconds_ = -1;
    badPackets_ = 0;
    return true;
}

void MediaReader::setOutputSize(int width, int height) {
    outWidth_ = width;
    outHeight_ = height;
}

PictureSource::Read MediaReader::decode(std::string* error) {
    for (;;) {
        // Pictures already inside the decoder are taken first; EAGAIN means it needs another
        // packet.
        int rc = avcodec_receive_frame(codec_.get(), frame_.get());
        if (rc == 0) return Read::Picture;
        if (rc == AVERROR_EOF) return Read::End;
        if (rc != AVERROR(EAGAIN)) {
            // A damaged frame: FFmpeg's decoders recover at the next one.
            if (++badPackets_ > kMaxBadPacketsInARow) return Read::End;
            continue;
        }
        // Once the decoder has been flushed, EAGAIN means nothing is left.
        if (flushing_) return Read::End;
        rc = av_read_frame(format_.get(), packet_.get());
        // Any read error, the end of the file included, starts draining: the null packet tells the
        // decoder to give up what it still holds.
        if (rc < 0) {
            if (rc != AVERROR_EOF && warn_) {
                warn_(path_ + ": reading stopped early (" + avErrorText(rc) + ")");
            }
            flushing_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_.get());
            continue;
        }
        rc = avcodec_send_packet(codec_.get(), packet_.get());
        av_packet_unref(packet_.get());
        // Rejected packets build a run: the first one warns, and the 65th in a row fails the read.
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            if (++badPackets_ > kMaxBadPacketsInARow) {
                if (error) *error = path_ + ": too many damaged packets (" + avErrorText(rc) + ")";
                return Read::Failed;
            }
            if (badPackets_ == 1 && warn_) warn_(path_ + ": damaged data skipped");
        } else if (rc == 0) {
            // An accepted packet ends the run of bad packets.
            badPackets_ = 0;
        }
    }
}

PictureSource::Read MediaReader::read(Picture* picture, double* seconds, std::string* error) {
    if (!pending_) {
        const Read r = decode(error);
        if (r != Read::Picture) return r;
    }
    pending_ = false;

    // Times count from the first picture; a stream without usable times advances one frame
    // period a picture, and times never run backwards.
    const int64_t pts = frame_->best_effort_timestamp;
    // The period is 0 when the rate is unknown.
    const double period = info_.fps > 0 ? 1.0 / info_.fps : 0;
    // The first picture is at 0; a picture without a timestamp comes one period after the previous
    // one.
    double t = lastSeconds_ < 0 ? 0 : lastSeconds_ + period;
    if (pts != AV_NOPTS_VALUE) {
        // The first timestamp becomes zero: pts 1001 and 2002 at a time base of 1/30000 give 0 and
        // about 0.0334 s.
        if (firstPts_ == AV_NOPTS_VALUE) firstPts_ = pts;
        t = (pts - firstPts_) * av_q2d(format_->streams[stream_]->time_base);
    }
    // A time not after the previous one moves forward by one period, or by 1 ms without a rate: at
    // 30 fps a repeated 1.0 becomes about 1.0333.
    if (lastSeconds_ >= 0 && !(t > lastSeconds_)) t = lastSeconds_ + (period > 0 ? period : 1e-3);
    lastSeconds_ = t;
    *seconds = t;
    convert(picture);
    // Unreferencing releases the frame's buffers before the next decode.
    av_frame_unref(frame_.get());
    return Read::Picture;
}

void MediaReader::convert(Picture* picture) {
    // An output size of zero or less means the source's own size.
    const int w = outWidth_ > 0 ? outWidth_ : frame_->width;
    const int h = outHeight_ > 0 ? outHeight_ : frame_->height;
    picture->resize(w, h);
    const AVPixelFormat source = static_cast<AVPixelFormat>(frame_->format);
    // At an unchanged size, point sampling copies pixels without blurring; a size change uses
    // bicubic. Accurate rounding is used in both cases.
    const int flags = (w == frame_->width && h == frame_->height) ? SWS_POINT : SWS_BICUBIC;
    // sws_getCachedContext reuses the context when nothing has changed and otherwise frees it and
    // makes a new one, which is why ownership is released to it.
    scale_.reset(sws_getCachedContext(scale_.release(), frame_->width, frame_->height, source, w, h,
                                      AV_PIX_FMT_RGBA, flags | SWS_ACCURATE_RND, nullptr, nullptr,
                                      nullptr));
    // If no scaler can be made, the picture comes out all zero, which is transparent black.
    if (!scale_) {
        std::fill(picture->rgba.begin(), picture->rgba.end(), 0);
        return;
    }
    // The frame's tag comes first, then the codec's. If both are unspecified, a 1920x1080 picture
    // is read as BT.709 and a 720x576 one as BT.601.
    int colourspace = frame_->colorspace;
    if (colourspace == AVCOL_SPC_UNSPECIFIED) colourspace = codec_->colorspace;
    if (colourspace == AVCOL_SPC_UNSPECIFIED) {
        // Untagged video, as players read it: HD sizes and ProRes (whose tags FFmpeg's decoder
        // does not report) are BT.709, smaller sizes BT.601.
        const bool hd = frame_->width >= 1280 || frame_->height >= 720 ||
                        codec_->codec_id == AV_CODEC_ID_PRORES;
        colourspace = hd ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    }
    // The source is full range only when tagged JPEG range. The output is full range, with
    // brightness 0 and contrast and saturation of 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scale_.get(), sws_getCoefficients(colourspace),
                             frame_->color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // Written from the last row up, so the picture comes out bottom row first.
    uint8_t* destination[4] = {picture->row(h - 1), nullptr, nullptr, nullptr};
    // The negative stride steps back one output row of w × 4 bytes for each row written.
    const int strides[4] = {-w * 4, 0, 0, 0};
    sws_scale(scale_.get(), frame_->data, frame_->linesize, 0, frame_->height, destination,
              strides);
    // Premultiplying depends on whether the first picture's format carried alpha.
    if (info_.hasAlpha) premultiply(picture->rgba.data(), static_cast<size_t>(w) * h);
}

bool MediaReader::rewind(std::string* error) {
    // Opening again works for every container, including those that cannot seek.
    if (!openFile(error)) return false;
    return true;
}

} // namespace qxrender

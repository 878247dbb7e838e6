/*
 * Reads the best video stream of a file or image sequence with FFmpeg and delivers its pictures as
 * RGBA rows, bottom first: deinterlaced, turned upright, scaled, and cropped or padded to the
 * conditioned output. open() decodes the first picture to learn its alpha, depth, shape, rotation
 * and interlacing, then leaves it pending for read(). read() feeds frames from decode() into a
 * filter graph built from filtersFor() and stamps times counted from the first picture. rewind()
 * reopens the file, which resets the decoder, the graph and the timing.
 */
#include "media_reader.h"

#include "size_text.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qxrender {
namespace {

// A damaged stream may hold a run of bad packets; this many in a row means there is no more
// picture to be had.
constexpr int kMaxBadPacketsInARow = 64;
// A stored rotation this far from a quarter turn is told as turned to the nearest one.
constexpr double kRotationSlackDegrees = 0.5;

// Null for a format FFmpeg does not know; every caller checks for it.
const AVPixFmtDescriptor* describe(int format) {
    return av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
}

const AVCodec* chooseDecoder(const AVStream& stream) {
    const AVCodecID id = stream.codecpar->codec_id;
    const AVDictionaryEntry* alpha = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    // For VP8 or VP9 tagged alpha_mode 1, the libvpx decoders are taken when they are built in;
    // otherwise, and for every other codec, the default decoder for the codec id is used.
    if ((id == AV_CODEC_ID_VP8 || id == AV_CODEC_ID_VP9) && alpha != nullptr &&
        std::string(alpha->value) == "1") {
        if (const AVCodec* vpx =
                avcodec_find_decoder_by_name(id == AV_CODEC_ID_VP9 ? "libvpx-vp9" : "libvpx")) {
            return vpx;
        }
    }
    return avcodec_find_decoder(id);
}

// Degrees clockwise that turn the stored picture upright, as players read them: the display
// matrix, else the older rotate tag; NaN when neither is there.
double storedRotation(AVStream& stream) {
    // The display matrix wins over the rotate tag when both are present.
    if (const uint8_t* matrix =
            av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        // The matrix turns counter-clockwise.
        return -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    }
    if (const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "rotate", nullptr, 0)) {
        char* end = nullptr;
        const double degrees = std::strtod(tag->value, &end);
        // A tag that does not start with a number is ignored.
        if (end != tag->value) return degrees;
    }
    return std::nan("");
}

// FFmpeg's scale filter's name for the matrix of YUV video: tagged, else as players guess
// untagged video (HD sizes and ProRes, whose tags FFmpeg's decoder does not report, BT.709;
// smaller sizes BT.601).
const char* matrixName(const AVFrame& frame, const AVCodecContext& codec) {
    int space = frame.colorspace;
    // The frame's own tag is used first, then the decoder context's.
    if (space == AVCOL_SPC_UNSPECIFIED) space = codec.colorspace;
    switch (space) {
    case AVCOL_SPC_BT709:
        return "bt709";
    case AVCOL_SPC_FCC:
        return "fcc";
    case AVCOL_SPC_SMPTE240M:
        return "smpte240m";
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return "bt2020";
    case AVCOL_SPC_UNSPECIFIED:
        // For example, an untagged 1280x720 picture, or a 720x1280 one, counts as HD; an untagged
        // 720x576 picture gets bt601.
        return frame.width >= 1280 || frame.height >= 720 || codec.codec_id == AV_CODEC_ID_PRORES
                   ? "bt709"
                   : "bt601";
    default:
        return "bt601";
    }
}

} // namespace

std::unique_ptr<MediaReader> MediaReader::open(const std::string& path, WarningSink warn,
                                               std::string* error, bool autorotate) {
    std::unique_ptr<MediaReader> reader(new MediaReader());
    reader->path_ = path;
    reader->warn_ = std::move(warn);
    if (!reader->openFile(error)) return nullptr;
    // The first picture tells whether the stream really carries alpha (libvpx reports it only
    // once decoding) and proves that the file decodes at all.
    const Read first = reader->decode(error);
    // decode() has already filled error.
    if (first == Read::Failed) return nullptr;
    if (first == Read::End) {
        if (error) *error = path + ": no picture could be decoded";
        return nullptr;
    }
    // The first picture stays in frame_, and read() filters it before decoding any more.
    reader->pending_ = true;
    const AVFrame& frame = *reader->frame_;
    AVStream& stream = *reader->format_->streams[reader->stream_];
    SourceInfo& info = reader->info_;
    const AVPixFmtDescriptor* pixels = describe(frame.format);
    info.hasAlpha = pixels != nullptr && (pixels->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    // The depth of the first component: for example 8 for 8-bit formats and 10 for 10-bit YUV.
    info.bits = pixels != nullptr ? pixels->comp[0].depth : 8;

    // Single image files come through FFmpeg's image demuxers; a name with a frame-number
    // pattern is a sequence, and animated formats have demuxers of their own.
    const std::string demuxer = reader->format_->iformat->name;
    char probe[4096];
    // Zero only when the name holds a frame-number pattern that could be filled in for frame 1.
    const bool pattern = av_get_frame_filename(probe, sizeof probe, path.c_str(), 1) == 0;
    // A still is a single picture from image2 or any *_pipe demuxer, read from a name with no
    // pattern.
    info.still =
        !pattern && (demuxer == "image2" ||
                     (demuxer.size() > 5 && demuxer.compare(demuxer.size() - 5, 5, "_pipe") == 0));
    if (info.still) info.duration = 0;
    // The image demuxer's 25 pictures a second are its default, not the sequence's rate.
    reader->sequence_ = pattern && demuxer == "image2";
    if (reader->sequence_) {
        info.fps = 0;
        info.duration = 0;
    }

    AVRational aspect = av_guess_sample_aspect_ratio(reader->format_.get(), &stream, nullptr);
    // A missing or invalid aspect counts as square pixels.
    if (aspect.num <= 0 || aspect.den <= 0) aspect = {1, 1};
    // For example, 720x576 with pixels of aspect 16:15 is shown as 768x576.
    int shownWidth = static_cast<int>(std::lround(frame.width * av_q2d(aspect)));
    int shownHeight = frame.height;
    if (shownWidth != frame.width) {
        info.notes.push_back("pixels of aspect " + std::to_string(aspect.num) + ":" +
                             std::to_string(aspect.den) + " shown as " +
                             sizeText(shownWidth, shownHeight));
    }

    const double rotation = storedRotation(stream);
    if (std::isfinite(rotation)) {
        double clockwise = std::fmod(rotation, 360.0);
        if (clockwise < 0) clockwise += 360;
        // For example, −90 becomes 270, three quarters. 359.8 rounds to four quarters, which % 4
        // wraps to 0, and it lies within the slack, so nothing is turned and no note is made.
        const int quarters = static_cast<int>(std::lround(clockwise / 90)) % 4;
        const bool offQuarter =
            std::fabs(clockwise - 90.0 * std::lround(clockwise / 90)) > kRotationSlackDegrees;
        char degrees[32];
        std::snprintf(degrees, sizeof degrees, "%g", clockwise);
        if (!autorotate) {
            if (quarters != 0 || offQuarter) {
                info.notes.push_back(std::string("stored turned ") + degrees +
                                     "° clockwise; left as stored (--no-autorotate)");
            }
        } else if (quarters != 0 || offQuarter) {
            reader->quarterTurns_ = quarters;
            std::string text = std::string("turned ") + degrees + "° clockwise to stand upright";
            if (offQuarter) {
                text = std::string("stored turned ") + degrees +
                       "° clockwise, not a quarter turn: turned " + std::to_string(90 * quarters) +
                       "°, the nearest";
            }
            info.notes.push_back(text);
            // Odd quarter turns swap the shown width and height.
            if (quarters % 2 == 1) std::swap(shownWidth, shownHeight);
        }
    }
    info.width = shownWidth;
    info.height = shownHeight;

    // Decoders do not flag every interlaced picture as such (H.264 flags its first), so once the
    // first picture or the container says so, every picture is deinterlaced, with its parity.
    const AVFieldOrder order = stream.codecpar->field_order;
    // TT and TB are top field first; BB and BT are bottom field first; an interlaced first frame
    // with no container order leaves the parity to bwdif.
    if (order == AV_FIELD_TT || order == AV_FIELD_TB) {
        reader->deinterlace_ = "bwdif=mode=send_frame:parity=tff:deint=all";
    } else if (order == AV_FIELD_BB || order == AV_FIELD_BT) {
        reader->deinterlace_ = "bwdif=mode=send_frame:parity=bff:deint=all";
    } else if (frame.interlaced_frame != 0) {
        reader->deinterlace_ = "bwdif=mode=send_frame:deint=all";
    }
    if (!reader->deinterlace_.empty()) info.notes.push_back("interlaced: deinterlaced (bwdif)");

    // This audio stream is only described here; openFile() marks it discarded for this reader.
    const int audio =
        av_find_best_stream(reader->format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        const AVCodecParameters& sound = *reader->format_->streams[audio]->codecpar;
        info.audioDecodable = avcodec_find_decoder(sound.codec_id) != nullptr;
        info.audioRate = sound.sample_rate;
        info.audioChannels = sound.ch_layout.nb_channels;
        // With no known codec, the codec tag is shown as its four characters.
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        av_fourcc_make_string(tag, sound.codec_tag);
        const std::string codec = sound.codec_id != AV_CODEC_ID_NONE
                                      ? avcodec_get_name(sound.codec_id)
                                      : std::string("unknown codec ") + tag;
        info.audio = codec + ", " + std::to_string(sound.sample_rate) + " Hz, " +
                     std::to_string(sound.ch_layout.nb_channels) + " channel" +
                     (sound.ch_layout.nb_channels == 1 ? "" : "s");
    }

    const char* formatName = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format));
    char text[256];
    // to_string gives six decimals and substr keeps six characters: 29.970030 becomes "29.970",
    // and 120.000000 becomes "120.00".
    std::snprintf(text, sizeof text, "%s (%s), %dx%d %s, %s", reader->codec_->codec->name,
                  demuxer.c_str(), frame.width, frame.height, formatName ? formatName : "?",
                  info.fps > 0 ? (std::to_string(info.fps).substr(0, 6) + " fps").c_str()
                               : "no frame rate");
    info.description = text;
    return reader;
}

bool MediaReader::openFile(std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = path_ + ": " + what;
        return false;
    };
    // Resetting these lets rewind() start from a clean state on the same reader.
    format_.reset();
    codec_.reset();
    filters_.reset();
    // A sequence pattern names no file itself; a plain name must exist.
    char first[4096];
    const bool pattern = av_get_frame_filename(first, sizeof first, path_.c_str(), 1) == 0;
    std::error_code ec;
    // With an error_code, filesystem failures do not throw; a failed check reads as false.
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
    // Other streams are marked discarded, and decode() still skips any of their packets that
    // arrive.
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
    // Decoded times stay in the stream's time base, which read() hands to the filter graph.
    codec_->pkt_timebase = stream->time_base;
    // As many decoding threads as FFmpeg sees fit: its own tools decode that way, and the
    // conversion that follows keeps this thread busy.
    codec_->thread_count = 0;
    rc = avcodec_open2(codec_.get(), decoder, nullptr);
    if (rc < 0) return fail("cannot open the decoder (" + avErrorText(rc) + ")");

    const AVRational rate = av_guess_frame_rate(format_.get(), stream, nullptr);
    info_.fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    // A rate that is not finite or above 1000 counts as none, as does any rate on a reopened image
    // sequence.
    if (!std::isfinite(info_.fps) || info_.fps > 1000 || sequence_) info_.fps = 0;
    // The stream's own duration is used first, then the container's, given in AV_TIME_BASE units.
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        info_.duration = stream->duration * av_q2d(stream->time_base);
    } else if (format_->duration > 0) {
        info_.duration = format_->duration / static_cast<double>(AV_TIME_BASE);
    }
    // On a reopen, stills and sequences keep no duration, as open() set.
    if (info_.still || sequence_) info_.duration = 0;
    // The frames and the packet are allocated once and kept across reopens.
    if (!frame_) frame_.reset(av_frame_alloc());
    if (!filtered_) filtered_.reset(av_frame_alloc());
    if (!packet_) packet_.reset(av_packet_alloc());
    if (!frame_ || !filtered_ || !packet_) return fail("out of memory");
    // Every pass starts with no flush, no pending picture, and times counted afresh from its first
    // picture.
    flushing_ = false;
    pending_ = false;
    drained_ = false;
    firstPts_ = AV_NOPTS_VALUE;
    lastSeconds_ = -1;
    badPackets_ = 0;
    return true;
}

void MediaReader::condition(const Conditioning& conditioning) {
    conditioning_ = conditioning;
    // The graph built for the old settings is dropped.
    filters_.reset();
}

// Takes a decoded frame when the decoder has one and otherwise reads and sends the next packet of
// the stream. At the end of the input it sends a null packet to drain the decoder, then returns
// End at EOF.
PictureSource::Read MediaReader::decode(std::string* error) {
    for (;;) {
        int rc = avcodec_receive_frame(codec_.get(), frame_.get());
        if (rc == 0) return Read::Picture;
        if (rc == AVERROR_EOF) return Read::End;
        if (rc != AVERROR(EAGAIN)) {
            // A damaged frame: FFmpeg's decoders recover at the next one.
            if (++badPackets_ > kMaxBadPacketsInARow) return Read::End;
            continue;
        }
        // While flushing, EAGAIN means no more frames will come.
        if (flushing_) return Read::End;
        rc = av_read_frame(format_.get(), packet_.get());
        if (rc < 0) {
            // Any read error, EOF included, starts the flush; only errors other than EOF are
            // warned about.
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
        // Send failures in a row are counted: the first warns once, the 65th fails the read, and a
        // successful send resets the count.
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            if (++badPackets_ > kMaxBadPacketsInARow) {
                if (error) *error = path_ + ": too many damaged packets (" + avErrorText(rc) + ")";
                return Read::Failed;
            }
            if (badPackets_ == 1 && warn_) warn_(path_ + ": damaged data skipped");
        } else if (rc == 0) {
            badPackets_ = 0;
        }
    }
}

// Builds an FFmpeg filter chain. For example, a 1920x1080 source fitted into 640x640 gives
// scale=640:360…, setsar=1, format, pad=640:640:0:140, vflip.
std::string MediaReader::filtersFor(const AVFrame& frame) const {
    std::string chain;
    auto add = [&chain](const std::string& filter) {
        chain += (chain.empty() ? "" : ",") + filter;
    };
    if (!deinterlace_.empty()) add(deinterlace_);
    if (quarterTurns_ == 1) add("transpose=clock");
    if (quarterTurns_ == 2) add("hflip,vflip");
    if (quarterTurns_ == 3) add("transpose=cclock");
    // Without a conditioned size the output takes the shown size, so the placement is one to one.
    const int outW = conditioning_.width > 0 ? conditioning_.width : info_.width;
    const int outH = conditioning_.height > 0 ? conditioning_.height : info_.height;
    const LayerPlacement place =
        placeLayer(info_.width, info_.height, outW, outH, conditioning_.fit);
    // The input range comes from the frame: JPEG range reads as pc, anything else as tv, and the
    // output is always full range.
    add("scale=" + std::to_string(place.width) + ":" + std::to_string(place.height) +
        ":flags=bicubic+accurate_rnd+full_chroma_int+full_chroma_inp:in_color_matrix=" +
        matrixName(frame, *codec_) +
        ":in_range=" + (frame.color_range == AVCOL_RANGE_JPEG ? "pc" : "tv") + ":out_range=pc");
    add("setsar=1");
    // The pad filter draws 16-bit pictures in planar form only.
    const bool bars = place.x > 0 || place.y > 0;
    // Deep pictures that need bars are padded in GBRAP16, and a second format filter then converts
    // them to delivered().
    const AVPixelFormat padded = conditioning_.deep && bars ? AV_PIX_FMT_GBRAP16 : delivered();
    add(std::string("format=") + av_get_pix_fmt_name(padded));
    // Fill's negative offsets become a centred crop to the output size.
    if (place.x < 0 || place.y < 0) {
        add("crop=" + std::to_string(outW) + ":" + std::to_string(outH) + ":" +
            std::to_string(-place.x) + ":" + std::to_string(-place.y));
    } else if (bars) {
        add("pad=" + std::to_string(outW) + ":" + std::to_string(outH) + ":" +
            std::to_string(place.x) + ":" + std::to_string(place.y) +
            ":color=" + (conditioning_.whiteBars ? "white" : "black"));
    }
    if (padded != delivered()) add(std::string("format=") + av_get_pix_fmt_name(delivered()));
    // Bottom row first, as GL takes it; the flip only turns the rows' pointers around.
    add("vflip");
    return chain;
}

// Copies rowBytes() of each filtered row, bottom row first as the graph left them, then
// premultiplies when the source has alpha.
void MediaReader::deliver(const AVFrame& filtered, Picture* picture) const {
    picture->resize(filtered.width, filtered.height, conditioning_.deep);
    const size_t bytes = picture->rowBytes();
    for (int y = 0; y < filtered.height; ++y) {
        std::memcpy(picture->row(y),
                    filtered.data[0] + static_cast<ptrdiff_t>(y) * filtered.linesize[0], bytes);
    }
    // Opaque sources are delivered without premultiplying.
    if (!info_.hasAlpha) return;
    const size_t pixels = static_cast<size_t>(filtered.width) * filtered.height;
    if (picture->deep) {
        premultiply(reinterpret_cast<uint16_t*>(picture->rgba.data()), pixels);
    } else {
        premultiply(picture->rgba.data(), pixels);
    }
}

// Loops until the graph yields a picture, feeding it the pending first frame or a newly decoded
// one. When decoding ends, it pushes null to flush the graph and returns End once the graph
// reports EOF.
PictureSource::Read MediaReader::read(Picture* picture, double* seconds, std::string* error) {
    for (;;) {
        if (filters_.ready()) {
            const int rc = filters_.pull(filtered_.get());
            if (rc == 0) break;
            // The graph is fully drained, so every picture has been delivered.
            if (rc == AVERROR_EOF) return Read::End;
            if (rc != AVERROR(EAGAIN)) {
                if (error) *error = path_ + ": filtering failed (" + avErrorText(rc) + ")";
                return Read::Failed;
            }
        }
        // With no graph ready after draining, nothing is left to pull.
        if (drained_) return Read::End;
        if (!pending_) {
            const Read r = decode(error);
            if (r == Read::Failed) return r;
            if (r == Read::End) {
                drained_ = true;
                if (filters_.ready()) filters_.push(nullptr);
                continue;
            }
        }
        pending_ = false;
        // A graph is built for the first frame and again whenever accepts() turns a frame down,
        // with the stream's time base as its input's.
        if (!filters_.accepts(*frame_)) {
            std::string problem;
            const AVRational base = format_->streams[stream_]->time_base;
            if (!filters_.create(*frame_, base, filtersFor(*frame_), delivered(), &problem)) {
                if (error) *error = path_ + ": " + problem;
                return Read::Failed;
            }
        }
        // The decoder's best guess at the time is used, since pts itself may be missing.
        frame_->pts = frame_->best_effort_timestamp;
        const int rc = filters_.push(frame_.get());
        av_frame_unref(frame_.get());
        if (rc < 0) {
            if (error) *error = path_ + ": filtering failed (" + avErrorText(rc) + ")";
            return Read::Failed;
        }
    }

    // Times count from the first picture; a stream without usable times, and an image
    // sequence, advances one frame period a picture, and times never run backwards.
    const double fps = info_.fps > 0 ? info_.fps : conditioning_.fallbackFps;
    const double period = fps > 0 ? 1.0 / fps : 0;
    // For example, at 25 fps with no usable times, pictures come at 0, 0.04, 0.08 s. A time that
    // repeats or runs back becomes the last time plus one period, or plus 1 ms when there is no
    // rate.
    double t = lastSeconds_ < 0 ? 0 : lastSeconds_ + period;
    const int64_t pts = filtered_->pts;
    if (pts != AV_NOPTS_VALUE && !sequence_) {
        if (firstPts_ == AV_NOPTS_VALUE) firstPts_ = pts;
        t = (pts - firstPts_) * av_q2d(filters_.outputTimeBase());
    }
    if (lastSeconds_ >= 0 && !(t > lastSeconds_)) t = lastSeconds_ + (period > 0 ? period : 1e-3);
    lastSeconds_ = t;
    *seconds = t;
    deliver(*filtered_, picture);
    av_frame_unref(filtered_.get());
    return Read::Picture;
}

// Reopening keeps the rotation, deinterlacing, info and conditioning found at open().
bool MediaReader::rewind(std::string* error) {
    // Opening again works for every container, including those that cannot seek.
    return openFile(error);
}

} // namespace qxrender

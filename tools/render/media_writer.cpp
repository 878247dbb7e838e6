/*
 * Writes rendered pictures to a PNG still, a numbered PNG sequence or a video file, the kind
 * picked by outputKindFor from the path. MediaWriter::create checks the target folder and builds a
 * StillWriter, SequenceWriter or VideoWriter; callers then call write for each picture and finish
 * once, or abort to delete what was written. Each file is first written under a ".part" name
 * beside its target and renamed into place by commit, so the final name only appears once the file
 * is complete. Pictures are read with row 0 at the bottom and premultiplied alpha, and
 * straightTopDown turns them into top-down, straight-alpha rows.
 */
#include "media_writer.h"

#include "ffmpeg_handles.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace qxrender {
namespace {

namespace fs = std::filesystem;

// std::filesystem keeps the dot, so "OUT.PNG" gives ".png" and a name with no extension gives an
// empty string.
std::string lowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Beside the final file, so the rename stays within one file system; the process id keeps two
// runs that write the same name apart.
std::string temporaryName(const std::string& path) {
    // For example, "out.mp4" written by process 4121 becomes "out.mp4.4121.part".
    return path + "." + std::to_string(::getpid()) + ".part";
}

// Runs before any encoder is set up, so a bad target fails early; a bare file name has an empty
// parent and is checked against the current folder ".".
bool folderFor(const std::string& path, std::string* error) {
    const fs::path parent = fs::path(path).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (error) *error = "cannot write " + path + ": no folder " + folder;
        return false;
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        if (error) *error = "cannot write " + path + ": the folder " + folder + " is not writable";
        return false;
    }
    return true;
}

// rename replaces an existing file at path; when it fails the temporary is removed so no ".part"
// file is left behind.
bool commit(const std::string& temporary, const std::string& path, std::string* error) {
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (!ec) return true;
    fs::remove(temporary, ec);
    if (error) *error = "cannot write " + path + ": " + ec.message();
    return false;
}

// Straight-alpha RGBA rows, top row first, as PNG and the alpha-carrying codecs store them.
void straightTopDown(const Picture& picture, uint8_t* out, int outStride) {
    // Output row y takes picture row height-1-y, so with height 3 output row 0 comes from picture
    // row 2. outStride may exceed width*4, for example FFmpeg's padded linesize.
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * outStride;
        std::copy_n(picture.row(picture.height - 1 - y), picture.width * 4, row);
        unpremultiply(row, picture.width);
    }
}

// PNG files through FFmpeg's PNG encoder.
class PngEncoder {
public:
    // The encoder, frame and packet are kept while width and height stay the same and are rebuilt
    // when either changes; a failed setup resets codec_ so the next call tries again. Each call
    // sends one frame and takes exactly one packet back.
    bool encode(const Picture& picture, std::vector<uint8_t>* bytes, std::string* error) {
        if (!codec_ || codec_->width != picture.width || codec_->height != picture.height) {
            const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
            codec_.reset(png ? avcodec_alloc_context3(png) : nullptr);
            frame_.reset(av_frame_alloc());
            packet_.reset(av_packet_alloc());
            if (!codec_ || !frame_ || !packet_) return fail("no PNG encoder", error);
            codec_->width = picture.width;
            codec_->height = picture.height;
            codec_->pix_fmt = AV_PIX_FMT_RGBA;
            codec_->time_base = {1, 1};
            if (avcodec_open2(codec_.get(), png, nullptr) < 0) {
                codec_.reset();
                return fail("cannot open the PNG encoder", error);
            }
            frame_->width = picture.width;
            frame_->height = picture.height;
            frame_->format = AV_PIX_FMT_RGBA;
            if (av_frame_get_buffer(frame_.get(), 0) < 0) {
                codec_.reset();
                return fail("out of memory", error);
            }
        }
        // The frame's buffer may still be referenced by the encoder from the previous call, so it
        // is made writable before being overwritten.
        if (av_frame_make_writable(frame_.get()) < 0) return fail("out of memory", error);
        straightTopDown(picture, frame_->data[0], frame_->linesize[0]);
        int rc = avcodec_send_frame(codec_.get(), frame_.get());
        if (rc >= 0) rc = avcodec_receive_packet(codec_.get(), packet_.get());
        if (rc < 0) return fail("PNG encoding failed (" + avErrorText(rc) + ")", error);
        // assign replaces what bytes held, so one buffer can be reused for every picture.
        bytes->assign(packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_.get());
        return true;
    }

private:
    static bool fail(const std::string& what, std::string* error) {
        if (error) *error = what;
        return false;
    }
    CodecContextHandle codec_;
    FrameHandle frame_;
    PacketHandle packet_;
};

// out is tested after close, so an error while flushing also counts; on failure the partial file
// is removed.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out) return true;
    std::error_code ec;
    fs::remove(path, ec);
    if (error) *error = "cannot write " + path;
    return false;
}

// Keeps only the last picture passed to write; finish encodes that one and commits it.
class StillWriter : public MediaWriter {
public:
    explicit StillWriter(std::string path) : path_(std::move(path)) {}

    bool write(const Picture& picture, std::string*) override {
        last_ = picture;
        return true;
    }
    bool finish(std::string* error) override {
        // Empty when write was never called, so a run that produced no picture fails instead of
        // leaving an empty file.
        if (last_.rgba.empty()) {
            if (error) *error = "no picture to write to " + path_;
            return false;
        }
        std::vector<uint8_t> bytes;
        if (!png_.encode(last_, &bytes, error)) return false;
        const std::string temporary = temporaryName(path_);
        if (!writeFile(temporary, bytes, error) || !commit(temporary, path_, error)) return false;
        done_ = true;
        return true;
    }
    // The committed file is removed only after a successful finish; before that no file has been
    // placed at path_.
    void abort() override {
        std::error_code ec;
        if (done_) fs::remove(path_, ec);
        done_ = false;
    }
    const std::string& path() const override { return path_; }

private:
    std::string path_;
    Picture last_;
    PngEncoder png_;
    bool done_ = false;
};

// Each write encodes one picture and commits it as its own numbered file at once; written_ lists
// them so that abort, or destruction before finish, deletes the whole sequence.
class SequenceWriter : public MediaWriter {
public:
    explicit SequenceWriter(std::string pattern) : pattern_(std::move(pattern)) {}
    ~SequenceWriter() override {
        if (!done_) abort();
    }

    bool write(const Picture& picture, std::string* error) override {
        // av_get_frame_filename returns a negative value when the pattern has no frame-number
        // field or the expanded name does not fit this buffer.
        char name[4096];
        // Numbered from 1, as FFmpeg numbers the sequences it writes.
        if (av_get_frame_filename(name, sizeof name, pattern_.c_str(), ++number_) < 0) {
            if (error) *error = "bad file name pattern " + pattern_;
            return false;
        }
        // bytes_ is a member so its allocation is reused from one picture to the next.
        if (!png_.encode(picture, &bytes_, error)) return false;
        const std::string temporary = temporaryName(name);
        if (!writeFile(temporary, bytes_, error) || !commit(temporary, name, error)) return false;
        // Recorded only after commit succeeds, so abort deletes only files that were fully
        // written.
        written_.emplace_back(name);
        return true;
    }
    // Nothing is buffered; marking done_ stops the destructor from deleting the files.
    bool finish(std::string*) override {
        done_ = true;
        return true;
    }
    void abort() override {
        std::error_code ec;
        for (const std::string& file : written_)
            fs::remove(file, ec);
        written_.clear();
    }
    const std::string& path() const override { return pattern_; }

private:
    std::string pattern_;
    PngEncoder png_;
    std::vector<uint8_t> bytes_;
    std::vector<std::string> written_;
    int number_ = 0;
    bool done_ = false;
};

// Closes the output file if it is still open before freeing the context, so resetting format_
// always releases the temporary file.
struct OutputFormatFreer {
    void operator()(AVFormatContext* c) const {
        if (c->pb != nullptr) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

// open sets up the muxer, encoder, frame and scaler and writes the header to the temporary file;
// write converts and encodes each picture; finish drains the encoder, writes the trailer and
// renames. Being destroyed before finish succeeds aborts.
class VideoWriter : public MediaWriter {
public:
    VideoWriter(std::string path, OutputKind kind) : path_(std::move(path)), kind_(kind) {}
    ~VideoWriter() override {
        if (!done_) abort();
    }
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // H264 gives mp4 with libx264 in yuv420p, ProRes4444 gives mov with prores_ks in yuva444p10le,
    // and every other kind gives webm with libvpx-vp9 in yuva420p. Encoders are looked up by name,
    // so FFmpeg must be built with them.
    bool open(int width, int height, double fps, std::string* error) {
        const char* muxer = kind_ == OutputKind::H264         ? "mp4"
                            : kind_ == OutputKind::ProRes4444 ? "mov"
                                                              : "webm";
        const char* encoderName = kind_ == OutputKind::H264         ? "libx264"
                                  : kind_ == OutputKind::ProRes4444 ? "prores_ks"
                                                                    : "libvpx-vp9";
        const AVPixelFormat pixels = kind_ == OutputKind::H264         ? AV_PIX_FMT_YUV420P
                                     : kind_ == OutputKind::ProRes4444 ? AV_PIX_FMT_YUVA444P10LE
                                                                       : AV_PIX_FMT_YUVA420P;
        // yuv420p halves chroma in both directions, so 1921x1080, for example, is rejected before
        // anything is opened.
        if (kind_ == OutputKind::H264 && (width % 2 != 0 || height % 2 != 0)) {
            return fail("H.264 in yuv420p needs an even width and height, not " +
                            std::to_string(width) + "x" + std::to_string(height),
                        error);
        }
        const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
        if (encoder == nullptr) return fail(std::string("FFmpeg has no ") + encoderName, error);
        // Set before any resource exists, so abort can always find the temporary name.
        temporary_ = temporaryName(path_);

        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, muxer, temporary_.c_str()) < 0) {
            return fail(std::string("no ") + muxer + " muxer", error);
        }
        format_.reset(raw);
        stream_ = avformat_new_stream(format_.get(), nullptr);
        codec_.reset(avcodec_alloc_context3(encoder));
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!stream_ || !codec_ || !frame_ || !packet_) return fail("out of memory", error);

        // With fps 25, rate is 25/1 and time_base 1/25, so write's pts counting up by one per
        // frame gives one frame per 1/25 second.
        const AVRational rate = av_d2q(fps, 1000000);
        codec_->width = width;
        codec_->height = height;
        codec_->pix_fmt = pixels;
        codec_->time_base = av_inv_q(rate);
        codec_->framerate = rate;
        // Tags the stream as limited-range BT.709, which matches the conversion set on the scaler
        // below.
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->colorspace = AVCOL_SPC_BT709;
        codec_->color_primaries = AVCOL_PRI_BT709;
        codec_->color_trc = AVCOL_TRC_BT709;
        // Muxers with this flag, such as mp4 and mov, need the codec's setup data in the file
        // header rather than inside the stream.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* options = nullptr;
        if (kind_ == OutputKind::H264) {
            av_dict_set(&options, "preset", "veryfast", 0);
            av_dict_set(&options, "crf", "18", 0);
        } else if (kind_ == OutputKind::ProRes4444) {
            av_dict_set(&options, "profile", "4444", 0);
        } else {
            av_dict_set(&options, "crf", "24", 0);
            av_dict_set(&options, "b", "0", 0);
            av_dict_set(&options, "deadline", "realtime", 0);
            av_dict_set(&options, "cpu-used", "8", 0);
            av_dict_set(&options, "row-mt", "1", 0);
        }
        int rc = avcodec_open2(codec_.get(), encoder, &options);
        // avcodec_open2 leaves any option the encoder did not use in the dictionary, so it is
        // freed either way.
        av_dict_free(&options);
        if (rc < 0)
            return fail("cannot open " + std::string(encoderName) + " (" + avErrorText(rc) + ")",
                        error);
        // Copied after the encoder is open, so the stream parameters include the header data the
        // encoder produced.
        avcodec_parameters_from_context(stream_->codecpar, codec_.get());
        stream_->time_base = codec_->time_base;
        stream_->avg_frame_rate = rate;

        frame_->width = width;
        frame_->height = height;
        frame_->format = pixels;
        if (av_frame_get_buffer(frame_.get(), 0) < 0) return fail("out of memory", error);
        // Same size on both sides: the scaler only converts RGBA to the encoder's pixel format.
        scale_.reset(sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, pixels,
                                    SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!scale_) return fail("no conversion to the encoder's pixel format", error);
        // Converts full-range RGB to limited-range BT.709 YUV, with brightness 0 and contrast and
        // saturation at 1.0 in 16.16 fixed point.
        sws_setColorspaceDetails(scale_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);

        // The file is created only after the encoder and scaler are ready.
        rc = avio_open(&format_->pb, temporary_.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) return fail("cannot write " + path_ + " (" + avErrorText(rc) + ")", error);
        AVDictionary* muxing = nullptr;
        // faststart rewrites the mp4 when the trailer is written so its index comes first.
        if (kind_ == OutputKind::H264) av_dict_set(&muxing, "movflags", "+faststart", 0);
        rc = avformat_write_header(format_.get(), &muxing);
        av_dict_free(&muxing);
        if (rc < 0) return fail("cannot write " + path_ + " (" + avErrorText(rc) + ")", error);
        return true;
    }

    // For H.264 the picture is passed to the scaler from its last row with a negative stride,
    // giving top-down order without a copy, and yuv420p drops the alpha. The alpha formats take a
    // straight-alpha, top-down copy in straight_ instead.
    bool write(const Picture& picture, std::string* error) override {
        if (av_frame_make_writable(frame_.get()) < 0) return fail("out of memory", error);
        const uint8_t* rows = picture.row(picture.height - 1);
        int stride = -picture.width * 4;
        if (kind_ != OutputKind::H264) {
            // Premultiplied colour over black is exactly the flattened picture; the codecs
            // with alpha store colour straight.
            straight_.resize(static_cast<size_t>(picture.width) * picture.height * 4);
            straightTopDown(picture, straight_.data(), picture.width * 4);
            rows = straight_.data();
            stride = picture.width * 4;
        }
        const uint8_t* sources[4] = {rows, nullptr, nullptr, nullptr};
        const int strides[4] = {stride, 0, 0, 0};
        sws_scale(scale_.get(), sources, strides, 0, picture.height, frame_->data,
                  frame_->linesize);
        // pts counts frames from 0 in the codec time base of 1/fps.
        frame_->pts = pts_++;
        return send(frame_.get(), error);
    }

    // A null frame starts draining, so packets the encoder still holds are written before the
    // trailer. On any failure format_ is left open for abort or the destructor to close and
    // delete.
    bool finish(std::string* error) override {
        if (!send(nullptr, error)) return false;
        int rc = av_write_trailer(format_.get());
        if (rc >= 0) rc = avio_closep(&format_->pb);
        if (rc < 0) return fail("cannot write " + path_ + " (" + avErrorText(rc) + ")", error);
        format_.reset();
        if (!commit(temporary_, path_, error)) return false;
        done_ = true;
        return true;
    }

    // Resetting format_ closes the temporary before it is removed; the final file is removed only
    // after a successful finish.
    void abort() override {
        format_.reset();
        std::error_code ec;
        if (!temporary_.empty()) fs::remove(temporary_, ec);
        if (done_) fs::remove(path_, ec);
        done_ = false;
    }

    const std::string& path() const override { return path_; }

private:
    static bool fail(const std::string& what, std::string* error) {
        if (error) *error = what;
        return false;
    }

    // Sends one frame, or null to drain, then writes every packet that is ready. EAGAIN means the
    // encoder wants more input and EOF means draining is over. Packets are rescaled because
    // writing the header can give the stream a time base other than the codec's.
    bool send(AVFrame* frame, std::string* error) {
        int rc = avcodec_send_frame(codec_.get(), frame);
        if (rc < 0) return fail("encoding failed (" + avErrorText(rc) + ")", error);
        for (;;) {
            rc = avcodec_receive_packet(codec_.get(), packet_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return fail("encoding failed (" + avErrorText(rc) + ")", error);
            av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            rc = av_interleaved_write_frame(format_.get(), packet_.get());
            if (rc < 0) return fail("cannot write " + path_ + " (" + avErrorText(rc) + ")", error);
        }
    }

    std::string path_;
    OutputKind kind_;
    std::string temporary_;
    std::unique_ptr<AVFormatContext, OutputFormatFreer> format_;
    AVStream* stream_ = nullptr;
    CodecContextHandle codec_;
    FrameHandle frame_;
    PacketHandle packet_;
    ScaleContextHandle scale_;
    std::vector<uint8_t> straight_;
    int64_t pts_ = 0;
    bool done_ = false;
};

} // namespace

// The extension is matched case-insensitively, so "OUT.MP4" gives H264. av_get_frame_filename
// returns 0 only for a name with a frame-number field, so "a_%04d.png" gives Sequence and "a.png"
// gives Still; only .png looks at the pattern. On failure *kind is left unchanged.
bool outputKindFor(const std::string& path, OutputKind* kind, std::string* error) {
    const std::string ext = lowerExtension(path);
    char probe[4096];
    const bool pattern = av_get_frame_filename(probe, sizeof probe, path.c_str(), 1) == 0;
    if (ext == ".png") {
        *kind = pattern ? OutputKind::Sequence : OutputKind::Still;
    } else if (ext == ".mp4") {
        *kind = OutputKind::H264;
    } else if (ext == ".mov") {
        *kind = OutputKind::ProRes4444;
    } else if (ext == ".webm") {
        *kind = OutputKind::Vp9Alpha;
    } else {
        if (error) {
            *error =
                "cannot tell what to write to " + path +
                ": use .png (a still, or a sequence with %04d in the name), .mp4, .mov or .webm";
        }
        return false;
    }
    return true;
}

// True for both PNG kinds and for ProRes 4444; false for H.264 and VP9.
bool carriesDeepColour(OutputKind kind) {
    return kind == OutputKind::Still || kind == OutputKind::Sequence ||
           kind == OutputKind::ProRes4444;
}

// The folder is checked for every kind. Still and sequence writers open nothing until they write,
// so width, height and fps are used only for video; a video writer that fails to open is
// destroyed, and its destructor removes the temporary.
std::unique_ptr<MediaWriter> MediaWriter::create(const std::string& path, OutputKind kind,
                                                 int width, int height, double fps,
                                                 std::string* error) {
    if (!folderFor(path, error)) return nullptr;
    switch (kind) {
    case OutputKind::Still:
        return std::make_unique<StillWriter>(path);
    case OutputKind::Sequence:
        return std::make_unique<SequenceWriter>(path);
    default: {
        auto writer = std::make_unique<VideoWriter>(path, kind);
        if (!writer->open(width, height, fps, error)) return nullptr;
        return writer;
    }
    }
}

} // namespace qxrender

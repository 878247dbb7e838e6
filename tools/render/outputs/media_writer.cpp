#include "media_writer.h"

#include "ffmpeg_handles.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace qxrender {
namespace {

namespace fs = std::filesystem;

std::string lowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Beside the final file, so the rename stays within one file system; the process id keeps two
// runs that write the same name apart.
std::string temporaryName(const std::string& path) {
    return path + "." + std::to_string(::getpid()) + ".part";
}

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

bool commit(const std::string& temporary, const std::string& path, std::string* error) {
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (!ec) return true;
    fs::remove(temporary, ec);
    if (error) *error = "cannot write " + path + ": " + ec.message();
    return false;
}

// Straight-alpha RGBA rows, top row first, as PNG and the alpha-carrying codecs store them: of
// bytes, or of 16-bit samples in the machine's order, or big-endian as PNG stores them.
void straightTopDown(const Picture& picture, uint8_t* out, int outStride, bool bigEndian = false) {
    const size_t bytes = picture.rowBytes();
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * outStride;
        std::copy_n(picture.row(picture.height - 1 - y), bytes, row);
        if (!picture.deep) {
            unpremultiply(row, picture.width);
            continue;
        }
        uint16_t* samples = reinterpret_cast<uint16_t*>(row);
        unpremultiply(samples, picture.width);
        if (!bigEndian) continue;
        for (size_t i = 0; i < bytes; i += 2)
            std::swap(row[i], row[i + 1]);
    }
}

// The picture's pixel format as FFmpeg names it.
AVPixelFormat pixelsOf(const Picture& picture) {
    return picture.deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
}

// PNG files through FFmpeg's PNG encoder.
class PngEncoder {
public:
    bool encode(const Picture& picture, std::vector<uint8_t>* bytes, std::string* error) {
        const AVPixelFormat format = picture.deep ? AV_PIX_FMT_RGBA64BE : AV_PIX_FMT_RGBA;
        if (!codec_ || codec_->width != picture.width || codec_->height != picture.height ||
            codec_->pix_fmt != format) {
            const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
            codec_.reset(png ? avcodec_alloc_context3(png) : nullptr);
            frame_.reset(av_frame_alloc());
            packet_.reset(av_packet_alloc());
            if (!codec_ || !frame_ || !packet_) return fail("no PNG encoder", error);
            codec_->width = picture.width;
            codec_->height = picture.height;
            codec_->pix_fmt = format;
            codec_->time_base = {1, 1};
            if (avcodec_open2(codec_.get(), png, nullptr) < 0) {
                codec_.reset();
                return fail("cannot open the PNG encoder", error);
            }
            frame_->width = picture.width;
            frame_->height = picture.height;
            frame_->format = format;
            // sRGB, as the module's pictures are: the encoder writes it as PNG's sRGB chunk.
            frame_->color_primaries = AVCOL_PRI_BT709;
            frame_->color_trc = AVCOL_TRC_IEC61966_2_1;
            frame_->colorspace = AVCOL_SPC_RGB;
            frame_->color_range = AVCOL_RANGE_JPEG;
            if (av_frame_get_buffer(frame_.get(), 0) < 0) {
                codec_.reset();
                return fail("out of memory", error);
            }
        }
        if (av_frame_make_writable(frame_.get()) < 0) return fail("out of memory", error);
        straightTopDown(picture, frame_->data[0], frame_->linesize[0], true);
        int rc = avcodec_send_frame(codec_.get(), frame_.get());
        if (rc >= 0) rc = avcodec_receive_packet(codec_.get(), packet_.get());
        if (rc < 0) return fail("PNG encoding failed (" + avErrorText(rc) + ")", error);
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

class StillWriter : public MediaWriter {
public:
    StillWriter(std::string path, int frame) : path_(std::move(path)), frame_(frame) {}

    bool write(const Picture& picture, std::string*) override {
        if (frame_ < 0 || frames_ <= frame_) last_ = picture;
        ++frames_;
        return true;
    }
    bool finish(std::string* error) override {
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
    void abort() override {
        std::error_code ec;
        if (done_) fs::remove(path_, ec);
        done_ = false;
    }
    const std::string& path() const override { return path_; }
    int frames() const override { return last_.rgba.empty() ? 0 : 1; }

private:
    std::string path_;
    int frame_;
    int frames_ = 0;
    Picture last_;
    PngEncoder png_;
    bool done_ = false;
};

class SequenceWriter : public MediaWriter {
public:
    explicit SequenceWriter(std::string pattern) : pattern_(std::move(pattern)) {}
    ~SequenceWriter() override {
        if (!done_) abort();
    }

    bool write(const Picture& picture, std::string* error) override {
        char name[4096];
        // Numbered from 1, as FFmpeg numbers the sequences it writes.
        if (av_get_frame_filename(name, sizeof name, pattern_.c_str(), ++number_) < 0) {
            if (error) *error = "bad file name pattern " + pattern_;
            return false;
        }
        if (!png_.encode(picture, &bytes_, error)) return false;
        const std::string temporary = temporaryName(name);
        if (!writeFile(temporary, bytes_, error) || !commit(temporary, name, error)) return false;
        written_.emplace_back(name);
        return true;
    }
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
    int frames() const override { return number_; }

private:
    std::string pattern_;
    PngEncoder png_;
    std::vector<uint8_t> bytes_;
    std::vector<std::string> written_;
    int number_ = 0;
    bool done_ = false;
};

struct OutputFormatFreer {
    void operator()(AVFormatContext* c) const {
        if (c->pb != nullptr) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

// How each kind of video file is written: container, encoders, pixel format and options
// ("key=value" pairs joined by ':').
struct VideoFormat {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixels;
    const char* soundEncoder;
    const char* encoderOptions;
    const char* muxerOptions;
};

const VideoFormat& videoFormat(OutputKind kind) {
    static const VideoFormat h264{"mp4",
                                  "libx264",
                                  AV_PIX_FMT_YUV420P,
                                  "aac",
                                  "preset=veryfast:crf=18",
                                  "movflags=+faststart"};
    // QuickTime's colour atom carries the primaries, transfer and matrix players go by.
    static const VideoFormat prores{"mov",       "prores_ks",    AV_PIX_FMT_YUVA444P10LE,
                                    "pcm_s16le", "profile=4444", "movflags=+write_colr"};
    static const VideoFormat vp9{"webm",
                                 "libvpx-vp9",
                                 AV_PIX_FMT_YUVA420P,
                                 "libopus",
                                 "crf=24:b=0:deadline=realtime:cpu-used=8:row-mt=1",
                                 ""};
    return kind == OutputKind::H264 ? h264 : kind == OutputKind::ProRes4444 ? prores : vp9;
}

AVDictionary* dictionaryOf(const char* pairs) {
    AVDictionary* dictionary = nullptr;
    av_dict_parse_string(&dictionary, pairs, "=", ":", 0);
    return dictionary;
}

class VideoWriter : public MediaWriter {
public:
    VideoWriter(std::string path, OutputKind kind, double fps)
        : path_(std::move(path)), kind_(kind), fps_(fps) {}
    ~VideoWriter() override {
        if (!done_) abort();
    }
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    bool open(int width, int height, const AudioSource& audio, std::string* error) {
        const VideoFormat& kind = videoFormat(kind_);
        const char* muxer = kind.muxer;
        const char* encoderName = kind.encoder;
        const AVPixelFormat pixels = kind.pixels;
        if (kind_ == OutputKind::H264 && (width % 2 != 0 || height % 2 != 0)) {
            return fail("H.264 in yuv420p needs an even width and height, not " +
                            std::to_string(width) + "x" + std::to_string(height),
                        error);
        }
        const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
        if (encoder == nullptr) return fail(std::string("FFmpeg has no ") + encoderName, error);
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

        const AVRational rate = av_d2q(fps_, 1000000);
        codec_->width = width;
        codec_->height = height;
        codec_->pix_fmt = pixels;
        codec_->time_base = av_inv_q(rate);
        codec_->framerate = rate;
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->colorspace = AVCOL_SPC_BT709;
        codec_->color_primaries = AVCOL_PRI_BT709;
        codec_->color_trc = AVCOL_TRC_BT709;
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* options = dictionaryOf(kind.encoderOptions);
        int rc = avcodec_open2(codec_.get(), encoder, &options);
        av_dict_free(&options);
        if (rc < 0)
            return fail("cannot open " + std::string(encoderName) + " (" + avErrorText(rc) + ")",
                        error);
        avcodec_parameters_from_context(stream_->codecpar, codec_.get());
        stream_->time_base = codec_->time_base;
        stream_->avg_frame_rate = rate;

        frame_->width = width;
        frame_->height = height;
        frame_->format = pixels;
        // ProRes writes the tags of each picture into its frame header, where decoders read them.
        frame_->color_range = codec_->color_range;
        frame_->colorspace = codec_->colorspace;
        frame_->color_primaries = codec_->color_primaries;
        frame_->color_trc = codec_->color_trc;
        if (av_frame_get_buffer(frame_.get(), 0) < 0) return fail("out of memory", error);

        if (!audio.path.empty()) {
            audio_ = AudioEncoder::create(format_.get(), kind.soundEncoder, audio, error);
            if (!audio_) return false;
        }

        rc = avio_open(&format_->pb, temporary_.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) return fail("cannot write " + path_ + " (" + avErrorText(rc) + ")", error);
        AVDictionary* muxing = dictionaryOf(kind.muxerOptions);
        rc = avformat_write_header(format_.get(), &muxing);
        av_dict_free(&muxing);
        if (rc < 0) return fail("cannot write " + path_ + " (" + avErrorText(rc) + ")", error);
        return true;
    }

    bool write(const Picture& picture, std::string* error) override {
        if (av_frame_make_writable(frame_.get()) < 0) return fail("out of memory", error);
        // RGB in full range to the BT.709 matrix in limited range, as the stream is tagged.
        scale_.reset(sws_getCachedContext(
            scale_.release(), picture.width, picture.height, pixelsOf(picture), picture.width,
            picture.height, static_cast<AVPixelFormat>(frame_->format),
            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
        if (!scale_) return fail("no conversion to the encoder's pixel format", error);
        sws_setColorspaceDetails(scale_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
        const uint8_t* rows = picture.row(picture.height - 1);
        int stride = -static_cast<int>(picture.rowBytes());
        if (kind_ != OutputKind::H264) {
            // Premultiplied colour over black is exactly the flattened picture; the codecs
            // with alpha store colour straight.
            straight_.resize(picture.rgba.size());
            straightTopDown(picture, straight_.data(), static_cast<int>(picture.rowBytes()));
            rows = straight_.data();
            stride = static_cast<int>(picture.rowBytes());
        }
        const uint8_t* sources[4] = {rows, nullptr, nullptr, nullptr};
        const int strides[4] = {stride, 0, 0, 0};
        sws_scale(scale_.get(), sources, strides, 0, picture.height, frame_->data,
                  frame_->linesize);
        frame_->pts = pts_++;
        if (!send(frame_.get(), error)) return false;
        return !audio_ || audio_->encodeTo(pts_ / fps_, false, error);
    }

    bool finish(std::string* error) override {
        if (audio_ && !audio_->encodeTo(pts_ / fps_, true, error)) return false;
        if (!send(nullptr, error)) return false;
        int rc = av_write_trailer(format_.get());
        if (rc >= 0) rc = avio_closep(&format_->pb);
        if (rc < 0) return fail("cannot write " + path_ + " (" + avErrorText(rc) + ")", error);
        audio_.reset();
        format_.reset();
        if (!commit(temporary_, path_, error)) return false;
        done_ = true;
        return true;
    }

    void abort() override {
        audio_.reset();
        format_.reset();
        std::error_code ec;
        if (!temporary_.empty()) fs::remove(temporary_, ec);
        if (done_) fs::remove(path_, ec);
        done_ = false;
    }

    const std::string& path() const override { return path_; }
    int frames() const override { return static_cast<int>(pts_); }

private:
    static bool fail(const std::string& what, std::string* error) {
        if (error) *error = what;
        return false;
    }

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
    double fps_;
    std::string temporary_;
    std::unique_ptr<AVFormatContext, OutputFormatFreer> format_;
    AVStream* stream_ = nullptr;
    CodecContextHandle codec_;
    FrameHandle frame_;
    PacketHandle packet_;
    ScaleContextHandle scale_;
    std::vector<uint8_t> straight_;
    std::unique_ptr<AudioEncoder> audio_; // borrows format_, so it is released first
    int64_t pts_ = 0;
    bool done_ = false;
};

} // namespace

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

bool carriesDeepColour(OutputKind kind) {
    return kind == OutputKind::Still || kind == OutputKind::Sequence ||
           kind == OutputKind::ProRes4444;
}

bool carriesSound(OutputKind kind) {
    return kind == OutputKind::H264 || kind == OutputKind::ProRes4444 ||
           kind == OutputKind::Vp9Alpha;
}

bool proveWritable(const std::string& path, std::string* error) {
    char first[4096];
    std::string name = path;
    if (av_get_frame_filename(first, sizeof first, path.c_str(), 1) == 0) name = first;
    if (!folderFor(name, error)) return false;
    std::error_code ec;
    if (fs::is_directory(name, ec)) {
        if (error) *error = "cannot write " + name + ": it is a folder";
        return false;
    }
    // Making the temporary file is what the writer does first; anything short of it (a folder
    // of another user's, a full or read-only disk) shows now rather than after the render.
    const std::string probe = temporaryName(name);
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    const bool made = static_cast<bool>(out);
    out.close();
    fs::remove(probe, ec);
    if (!made) {
        if (error) *error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::unique_ptr<MediaWriter> MediaWriter::create(const std::string& path, OutputKind kind,
                                                 int width, int height, double fps,
                                                 std::string* error, const AudioSource& audio,
                                                 int stillFrame) {
    if (!folderFor(path, error)) return nullptr;
    switch (kind) {
    case OutputKind::Still:
        return std::make_unique<StillWriter>(path, stillFrame);
    case OutputKind::Sequence:
        return std::make_unique<SequenceWriter>(path);
    default: {
        auto writer = std::make_unique<VideoWriter>(path, kind, fps);
        if (!writer->open(width, height, audio, error)) return nullptr;
        return writer;
    }
    }
}

} // namespace qxrender

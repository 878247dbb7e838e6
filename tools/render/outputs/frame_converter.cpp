#include "frame_converter.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace qxrender {
namespace {

// Bicubic with accurate rounding and full chroma interpolation: chroma is averaged from every
// pixel it covers, and the sums are rounded as exactly as libswscale can. Every frame carries the
// stream's tags, as ProRes writes each picture's into its frame header, where decoders read them.
std::string filtersFor(const AVCodecContext& codec) {
    const std::string range = av_color_range_name(codec.color_range);
    const std::string matrix = av_color_space_name(codec.colorspace);
    return "scale=in_range=pc:out_range=" + range + ":out_color_matrix=" + matrix +
           ":flags=bicubic+accurate_rnd+full_chroma_int,setparams=range=" + range +
           ":colorspace=" + matrix +
           ":color_primaries=" + av_color_primaries_name(codec.color_primaries) +
           ":color_trc=" + av_color_transfer_name(codec.color_trc) +
           ",format=" + av_get_pix_fmt_name(codec.pix_fmt);
}

// The picture's own memory, which the filters read before convert() returns.
void borrowed(void*, uint8_t*) {}

} // namespace

bool FrameConverter::convert(const Picture& picture, const AVCodecContext& codec, AVFrame* out,
                             std::string* error) {
    if (!wrap(picture)) {
        if (error) *error = "out of memory";
        return false;
    }
    if (!filters_.accepts(*input_) &&
        !filters_.create(*input_, codec.time_base, filtersFor(codec), codec.pix_fmt, error)) {
        return false;
    }
    av_frame_unref(out);
    int rc = filters_.push(input_.get());
    if (rc >= 0) rc = filters_.pull(out);
    if (rc < 0 && error) *error = "conversion for the encoder failed (" + avErrorText(rc) + ")";
    return rc >= 0;
}

// input_ made to show the picture's rows top first: straight ones copied into rows_, or the
// premultiplied ones where they are, read bottom up.
bool FrameConverter::wrap(const Picture& picture) {
    const uint8_t* memory = picture.rgba.data();
    const uint8_t* rows = picture.row(picture.height - 1);
    int stride = -static_cast<int>(picture.rowBytes());
    if (straight_) {
        rows_.resize(picture.rgba.size());
        straightTopDown(picture, rows_.data(), static_cast<int>(picture.rowBytes()));
        memory = rows = rows_.data();
        stride = static_cast<int>(picture.rowBytes());
    }
    if (!input_) input_.reset(av_frame_alloc());
    if (!input_) return false;
    av_frame_unref(input_.get());
    input_->buf[0] = av_buffer_create(const_cast<uint8_t*>(memory), picture.rgba.size(), borrowed,
                                      nullptr, AV_BUFFER_FLAG_READONLY);
    if (!input_->buf[0]) return false;
    input_->data[0] = const_cast<uint8_t*>(rows);
    input_->linesize[0] = stride;
    input_->width = picture.width;
    input_->height = picture.height;
    input_->format = picture.deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
    input_->sample_aspect_ratio = {1, 1};
    return true;
}

} // namespace qxrender

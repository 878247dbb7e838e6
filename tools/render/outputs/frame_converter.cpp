#include "frame_converter.h"

namespace qxrender {

bool FrameConverter::convert(const Picture& picture, AVFrame* frame, std::string* error) {
    const AVPixelFormat pixels = picture.deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
    scale_.reset(sws_getCachedContext(
        scale_.release(), picture.width, picture.height, pixels, picture.width, picture.height,
        static_cast<AVPixelFormat>(frame->format),
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scale_) {
        if (error) *error = "no conversion to the encoder's pixel format";
        return false;
    }
    sws_setColorspaceDetails(scale_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    const uint8_t* rows = picture.row(picture.height - 1);
    int stride = -static_cast<int>(picture.rowBytes());
    if (straight_) {
        rows_.resize(picture.rgba.size());
        straightTopDown(picture, rows_.data(), static_cast<int>(picture.rowBytes()));
        rows = rows_.data();
        stride = static_cast<int>(picture.rowBytes());
    }
    const uint8_t* sources[4] = {rows, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(scale_.get(), sources, strides, 0, picture.height, frame->data, frame->linesize);
    return true;
}

} // namespace qxrender

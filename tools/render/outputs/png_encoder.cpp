/*
 * Turns a premultiplied, bottom-up Picture into the bytes of one PNG file through FFmpeg's PNG
 * encoder. encode reuses the codec context, frame and packet between calls. It calls open again
 * only when there is no context yet, or when the size or the pixel format differs from the last
 * call: RGBA for 8-bit pictures, RGBA64BE for deep ones. Each call copies the picture into the
 * frame as straight alpha, top row first. It then sends the frame, receives one packet and copies
 * its bytes out before unreferencing the packet.
 */
#include "png_encoder.h"

namespace qxrender {
namespace {

// Stores what in error when one is given and returns false, so a caller can return its result
// directly.
bool fail(const std::string& what, std::string* error) {
    if (error) *error = what;
    return false;
}

} // namespace

bool PngEncoder::encode(const Picture& picture, std::vector<uint8_t>* bytes, std::string* error) {
    const AVPixelFormat format = picture.deep ? AV_PIX_FMT_RGBA64BE : AV_PIX_FMT_RGBA;
    if (!codec_ || codec_->width != picture.width || codec_->height != picture.height ||
        codec_->pix_fmt != format) {
        if (!open(picture, format, error)) return false;
    }
    // The frame's buffer may still be referenced from the previous encode, so it is given its own
    // writable buffer before being overwritten.
    if (av_frame_make_writable(frame_.get()) < 0) return fail("out of memory", error);
    // true asks for big-endian 16-bit samples, as RGBA64BE needs; for 8-bit pictures the flag
    // changes nothing.
    straightTopDown(picture, frame_->data[0], frame_->linesize[0], true);
    int rc = avcodec_send_frame(codec_.get(), frame_.get());
    // receive runs only when send succeeded, so rc ends up holding whichever of the two calls
    // failed.
    if (rc >= 0) rc = avcodec_receive_packet(codec_.get(), packet_.get());
    if (rc < 0) return fail("PNG encoding failed (" + avErrorText(rc) + ")", error);
    bytes->assign(packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_.get());
    return true;
}

bool PngEncoder::open(const Picture& picture, AVPixelFormat format, std::string* error) {
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    // Null when FFmpeg has no PNG encoder; the check below reports that together with allocation
    // failures.
    codec_.reset(png ? avcodec_alloc_context3(png) : nullptr);
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!codec_ || !frame_ || !packet_) return fail("no PNG encoder", error);
    codec_->width = picture.width;
    codec_->height = picture.height;
    codec_->pix_fmt = format;
    // The encoder is opened with a time base; a single picture needs no particular one, so 1/1
    // serves.
    codec_->time_base = {1, 1};
    if (avcodec_open2(codec_.get(), png, nullptr) < 0) {
        // Resetting codec_ makes the next encode call open again instead of reusing a context that
        // failed to open.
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
    return true;
}

} // namespace qxrender

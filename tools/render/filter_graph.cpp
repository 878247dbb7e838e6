/*
 * Wraps a libavfilter graph running from a buffer source, through a parsed chain, to a buffersink
 * fixed to one pixel format. create builds and configures the whole graph and records the input
 * size and format. accepts lets callers see when a frame differs and the graph must be rebuilt,
 * and push and pull pass frames through. Any failure in create resets all state, so ready is false
 * afterwards.
 */
#include "filter_graph.h"

#include "ffmpeg_handles.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace qxrender {
namespace {

struct InOutFreer {
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};
using InOutHandle = std::unique_ptr<AVFilterInOut, InOutFreer>;

} // namespace

bool FilterGraph::create(const AVFrame& like, AVRational timeBase, const std::string& filters,
                         AVPixelFormat output, std::string* error) {
    reset();
    // Every failure path resets, so a half-built graph is never left for push or pull.
    auto fail = [&](const std::string& what, int rc) {
        if (error) *error = what + " (" + avErrorText(rc) + ")";
        reset();
        return false;
    };
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) return fail("cannot make a filter graph", AVERROR(ENOMEM));
    // One thread: the decoding threads of both inputs and the encoder already share the cores.
    graph_->nb_threads = 1;
    // A frame with an unknown aspect (num 0) is described to the buffer as square pixels.
    const AVRational aspect =
        like.sample_aspect_ratio.num > 0 ? like.sample_aspect_ratio : AVRational{1, 1};
    // An unnamed format is written as "none" rather than passing a null pointer into the string.
    const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(like.format));
    // For a 1920×1080 yuv420p frame with time base 1/25 this reads
    // video_size=1920x1080:pix_fmt=yuv420p:time_base=1/25:pixel_aspect=1/1.
    const std::string arguments =
        "video_size=" + std::to_string(like.width) + "x" + std::to_string(like.height) +
        ":pix_fmt=" + (format ? format : "none") + ":time_base=" + std::to_string(timeBase.num) +
        "/" + std::to_string(timeBase.den) + ":pixel_aspect=" + std::to_string(aspect.num) + "/" +
        std::to_string(aspect.den);
    int rc = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                          arguments.c_str(), nullptr, graph_.get());
    if (rc < 0) return fail("cannot feed frames of " + arguments + " to filters", rc);
    // The sink is allocated but not yet initialised, so pix_fmts can be set before
    // avfilter_init_str.
    sink_ = avfilter_graph_alloc_filter(graph_.get(), avfilter_get_by_name("buffersink"), "out");
    if (sink_ == nullptr) return fail("cannot take frames from filters", AVERROR(ENOMEM));
    // AV_PIX_FMT_NONE ends the list, as av_opt_set_int_list is told.
    const AVPixelFormat formats[] = {output, AV_PIX_FMT_NONE};
    rc = av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    if (rc >= 0) rc = avfilter_init_str(sink_, nullptr);
    if (rc < 0) return fail("cannot take frames from filters", rc);

    // outputs labels the source's pad "in" and inputs the sink's pad "out", the names the filter
    // string is joined to.
    InOutHandle outputs(avfilter_inout_alloc()), inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) return fail("cannot make a filter graph", AVERROR(ENOMEM));
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    // The parser may consume or replace the lists, so they pass to raw pointers and whatever is
    // left is freed after.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    rc = avfilter_graph_parse_ptr(graph_.get(), filters.c_str(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (rc < 0) return fail("bad filters \"" + filters + "\"", rc);
    rc = avfilter_graph_config(graph_.get(), nullptr);
    if (rc < 0) return fail("filters \"" + filters + "\" cannot be set up", rc);
    // Recorded only on success; accepts compares frames against these.
    width_ = like.width;
    height_ = like.height;
    format_ = like.format;
    return true;
}

bool FilterGraph::accepts(const AVFrame& frame) const {
    return graph_ && frame.width == width_ && frame.height == height_ && frame.format == format_;
}

int FilterGraph::push(AVFrame* frame) {
    return av_buffersrc_add_frame_flags(source_, frame, 0);
}

int FilterGraph::pull(AVFrame* frame) {
    return av_buffersink_get_frame(sink_, frame);
}

AVRational FilterGraph::outputTimeBase() const {
    return av_buffersink_get_time_base(sink_);
}

void FilterGraph::reset() {
    graph_.reset();
    source_ = nullptr;
    sink_ = nullptr;
    width_ = height_ = 0;
    // With no graph, size 0 and format -1, accepts is false until create succeeds again.
    format_ = -1;
}

} // namespace qxrender

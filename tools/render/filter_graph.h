// One chain of FFmpeg's filters (libavfilter) between a source of frames and a sink: the readers
// condition decoded pictures with it, the writers convert pictures for their encoders.
#pragma once

// FFmpeg's headers need the C99 integer macros, which <cstdint> defines.
#include <cstdint>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <string>

namespace qxrender {

// Thread-safety: none; one thread at a time.
class FilterGraph {
public:
    // Builds "buffer → filters → buffersink" for frames of like's size, pixel format and pixel
    // aspect, with times in timeBase. filters is a chain in FFmpeg's filter syntax
    // ("scale=640:360,format=rgba") that must end in output, the one pixel format the sink
    // takes, so that no filter can hand out another. Returns false with error filled.
    bool create(const AVFrame& like, AVRational timeBase, const std::string& filters,
                AVPixelFormat output, std::string* error);
    bool ready() const { return graph_ != nullptr; }
    // True when frame has the size and pixel format the graph was built for.
    bool accepts(const AVFrame& frame) const;
    // Hands a frame in (its references are taken); null marks the end. An FFmpeg code.
    int push(AVFrame* frame);
    // The next filtered frame: 0, AVERROR(EAGAIN) when more input is needed, AVERROR_EOF after
    // the end.
    int pull(AVFrame* frame);
    AVRational outputTimeBase() const;
    void reset();

private:
    struct GraphFreer {
        void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
    };
    std::unique_ptr<AVFilterGraph, GraphFreer> graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int format_ = -1;
};

} // namespace qxrender

// Where the render tool's input pictures come from: a media file or the built-in demo.
#pragma once

#include "picture.h"

#include <string>

namespace qxrender {

struct SourceInfo {
    int width = 0; // the picture's own size
    int height = 0;
    double fps = 0; // 0 when the source does not say (or says 0)
    bool hasAlpha = false;
    bool still = false;      // a single picture (one image file), which lasts as long as needed
    double duration = 0;     // seconds; 0 when unknown or a still
    std::string description; // for people: codec, size, pixel format, rate
};

// One stream of pictures. Thread-safety: none; after construction it may move to another thread
// (the decoding thread), which then makes every call.
class PictureSource {
public:
    enum class Read { Picture, End, Failed };

    virtual ~PictureSource() = default;
    virtual const SourceInfo& info() const = 0;

    // The size pictures are delivered at; the picture is scaled to it. Call before the first read.
    virtual void setOutputSize(int width, int height) = 0;

    // The next picture, premultiplied, bottom row first, at the output size, with its time in
    // seconds from the source's first picture. End after the last; Failed with error filled
    // when the source cannot go on.
    virtual Read read(Picture* picture, double* seconds, std::string* error) = 0;

    // Starts again at the first picture. Returns false with error filled when it cannot.
    virtual bool rewind(std::string* error) = 0;
};

} // namespace qxrender

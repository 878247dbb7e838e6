// Where the render tool's input pictures come from: a media file or the built-in demo.
#pragma once

#include "layer_fit.h"
#include "picture.h"

#include <string>
#include <vector>

namespace qxrender {

struct SourceInfo {
    int width = 0; // the picture's size as shown: upright and in square pixels
    int height = 0;
    double fps = 0; // 0 when the source does not say (or says 0), as image sequences do
    bool hasAlpha = false;
    bool still = false;      // a single picture (one image file), which lasts as long as needed
    double duration = 0;     // seconds; 0 when unknown or a still
    int bits = 8;            // bits of each colour component as stored
    std::string description; // for people: codec, size, pixel format, rate
    std::vector<std::string> notes; // for people: what is done to the pictures beyond scaling
    std::string audio; // the sound that comes with the pictures, for people; empty: none
    bool audioDecodable = false;
    int audioRate = 0;
    int audioChannels = 0;
};

// How pictures are delivered: at the output's size, the source fitted into it.
struct Conditioning {
    int width = 0;
    int height = 0;
    LayerFit fit = LayerFit::Stretch;
    bool whiteBars = false;  // bars of opaque white instead of black, where black marks windows
    bool deep = false;       // sixteen bits a channel
    double fallbackFps = 30; // the pace of a source without a frame rate
};

// One stream of pictures. Thread-safety: none; after construction it may move to another thread
// (the decoding thread), which then makes every call.
class PictureSource {
public:
    enum class Read { Picture, End, Failed };

    virtual ~PictureSource() = default;
    virtual const SourceInfo& info() const = 0;

    // How pictures are delivered. Call before the first read.
    virtual void condition(const Conditioning& conditioning) = 0;

    // The next picture, premultiplied, bottom row first, at the output size, with its time in
    // seconds from the source's first picture. End after the last; Failed with error filled
    // when the source cannot go on.
    virtual Read read(Picture* picture, double* seconds, std::string* error) = 0;

    // Starts again at the first picture. Returns false with error filled when it cannot.
    virtual bool rewind(std::string* error) = 0;
};

} // namespace qxrender

// Output files written through FFmpeg, each complete under its final name or not there at all
// (output_files.h).
#pragma once

#include "audio_encoder.h"
#include "output_kind.h"
#include "picture.h"

#include <memory>
#include <string>

namespace qxrender {

// Thread-safety: none; all calls on one thread (the encoding thread).
class MediaWriter {
public:
    virtual ~MediaWriter() = default;

    // Creates the writer for a width × height output at fps pictures per second, with sound
    // from audio where the kind carries it. Checks what can be checked before any picture (the
    // codec's size limits, a folder to write into). stillFrame: the picture a still takes,
    // counted from 0; below 0, the last. Returns null with error filled.
    static std::unique_ptr<MediaWriter> create(const std::string& path, OutputKind kind, int width,
                                               int height, double fps, std::string* error,
                                               const AudioSource& audio = {}, int stillFrame = -1);

    // Takes the next picture (premultiplied, bottom row first, the writer's size; 8 or 16 bits
    // a channel, stored at what the kind holds).
    virtual bool write(const Picture& picture, std::string* error) = 0;
    // Completes the file(s) under the final name(s).
    virtual bool finish(std::string* error) = 0;
    // Removes every file this writer wrote, finished ones included, so that a run that fails
    // after one output was complete leaves none. The destructor removes unfinished files only.
    virtual void abort() = 0;

    // The final name, or the pattern of a sequence.
    virtual const std::string& path() const = 0;
    // Pictures taken so far.
    virtual int frames() const = 0;
};

} // namespace qxrender

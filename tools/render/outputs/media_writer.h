// Output files written through FFmpeg. Every file is written under a temporary name beside its
// final one and renamed when complete, so a failed or interrupted run leaves no half file.
#pragma once

#include "audio_encoder.h"
#include "picture.h"

#include <memory>
#include <string>

namespace qxrender {

enum class OutputKind {
    Still,      // one PNG with alpha: the last picture written
    Sequence,   // numbered PNGs with alpha, the name holding a pattern such as %04d
    H264,       // .mp4: H.264 (libx264), yuv420p, flattened over black
    ProRes4444, // .mov: ProRes 4444 with alpha
    Vp9Alpha,   // .webm: VP9 with alpha (libvpx)
};

// The kind a file name asks for; false with error filled for an unknown extension.
bool outputKindFor(const std::string& path, OutputKind* kind, std::string* error);

// PNG (16 bits a channel) and ProRes 4444 (12 bits) keep more than 8 bits a channel.
bool carriesDeepColour(OutputKind kind);
// Video files carry sound; PNG files do not.
bool carriesSound(OutputKind kind);

// Proves before any work that path can be written: its folder exists and takes a new file
// there, and the name is no folder. For a sequence, the first name. False with error filled.
bool proveWritable(const std::string& path, std::string* error);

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

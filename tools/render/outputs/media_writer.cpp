/*
 * Makes the writer an output kind needs, after checking that the path's folder exists and is
 * writable. Stills and sequences are made without further checks.
 */
#include "media_writer.h"

#include "output_files.h"
#include "png_writers.h"
#include "video_writer.h"

namespace qxrender {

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
    // The video kinds: a VideoWriter is opened at once, so a codec that refuses the size or sound
    // fails here rather than at the first picture.
    default: {
        auto writer = std::make_unique<VideoWriter>(path, kind, fps);
        if (!writer->open(width, height, audio, error)) return nullptr;
        return writer;
    }
    }
}

} // namespace qxrender

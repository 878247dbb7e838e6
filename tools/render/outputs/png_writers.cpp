/*
 * Implements two MediaWriter outputs on PngEncoder. StillWriter only counts pictures and keeps a
 * copy of one, then encodes and writes that single file in finish. SequenceWriter encodes and
 * writes each picture as it arrives and remembers the names so abort can remove them. Both write
 * to a temporary name and then commit it to the final name.
 */
#include "png_writers.h"

#include "output_files.h"

#include <filesystem>

namespace qxrender {

bool StillWriter::write(const Picture& picture, std::string*) {
    // Copies every picture up to and including number frame_: with frame_ 2, pictures 0, 1 and 2
    // are copied in turn and the third stays. Below 0, every picture replaces last_.
    if (frame_ < 0 || frames_ <= frame_) last_ = picture;
    ++frames_;
    return true;
}

bool StillWriter::finish(std::string* error) {
    if (last_.rgba.empty()) {
        if (error) *error = "no picture to write to " + path_;
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!png_.encode(last_, &bytes, error)) return false;
    const std::string temporary = temporaryName(path_);
    if (!writeFile(temporary, bytes, error) || !commit(temporary, path_, error)) return false;
    done_ = true;
    return true;
}

void StillWriter::abort() {
    std::error_code ec;
    // Only a committed file is removed; before finish succeeds nothing exists at path_.
    if (done_) std::filesystem::remove(path_, ec);
    done_ = false;
}

SequenceWriter::~SequenceWriter() {
    // A sequence destroyed without finish loses every file it wrote.
    if (!done_) abort();
}

bool SequenceWriter::write(const Picture& picture, std::string* error) {
    char name[4096];
    // Numbered from 1, as FFmpeg numbers the sequences it writes.
    if (av_get_frame_filename(name, sizeof name, pattern_.c_str(), ++number_) < 0) {
        if (error) *error = "bad file name pattern " + pattern_;
        return false;
    }
    if (!png_.encode(picture, &bytes_, error)) return false;
    const std::string temporary = temporaryName(name);
    if (!writeFile(temporary, bytes_, error) || !commit(temporary, name, error)) return false;
    written_.emplace_back(name);
    return true;
}

bool SequenceWriter::finish(std::string*) {
    // Every file is already in place, so finishing only marks the sequence to be kept.
    done_ = true;
    return true;
}

void SequenceWriter::abort() {
    std::error_code ec;
    for (const std::string& file : written_)
        std::filesystem::remove(file, ec);
    written_.clear();
}

} // namespace qxrender

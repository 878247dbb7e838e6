// The PNG outputs: one still, or a numbered sequence written as the pictures come.
#pragma once

#include "media_writer.h"
#include "png_encoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxrender {

// Keeps the picture it is to write and writes it when finished.
class StillWriter : public MediaWriter {
public:
    // frame: the picture to keep, counted from 0; below 0, the last.
    StillWriter(std::string path, int frame) : path_(std::move(path)), frame_(frame) {}

    bool write(const Picture& picture, std::string* error) override;
    bool finish(std::string* error) override;
    void abort() override;
    const std::string& path() const override { return path_; }
    int frames() const override { return last_.rgba.empty() ? 0 : 1; }

private:
    std::string path_;
    int frame_;
    int frames_ = 0;
    Picture last_;
    PngEncoder png_;
    bool done_ = false;
};

// Writes each picture to the next name of the pattern, numbered from 1.
class SequenceWriter : public MediaWriter {
public:
    explicit SequenceWriter(std::string pattern) : pattern_(std::move(pattern)) {}
    ~SequenceWriter() override;

    bool write(const Picture& picture, std::string* error) override;
    bool finish(std::string* error) override;
    void abort() override;
    const std::string& path() const override { return pattern_; }
    int frames() const override { return number_; }

private:
    std::string pattern_;
    PngEncoder png_;
    std::vector<uint8_t> bytes_;
    std::vector<std::string> written_;
    int number_ = 0;
    bool done_ = false;
};

} // namespace qxrender

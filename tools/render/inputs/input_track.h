// One input of the render, played over the output's time: decoded ahead on a thread of its own
// into a small bounded queue, and sampled on the render thread at each output frame's time.
#pragma once

#include "bounded_queue.h"
#include "picture_source.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qxrender {

// Thread-safety: every member on the render thread; the decoding thread is private. The
// destructor stops and joins it.
class InputTrack {
public:
    // loop: after the source's end, start it again (a one-picture source simply holds).
    // fallbackFps: the pace of a source that gives no frame rate, for the length of its last
    // picture.
    InputTrack(std::unique_ptr<PictureSource> source, bool loop, double fallbackFps,
               size_t queueCapacity = 3);
    ~InputTrack();
    InputTrack(const InputTrack&) = delete;
    InputTrack& operator=(const InputTrack&) = delete;

    const SourceInfo& info() const { return source_->info(); }
    // Sets how pictures are delivered and starts decoding.
    void start(const Conditioning& conditioning);

    // Makes picture() the one shown at t seconds after the output's start: the latest whose
    // time is not after t; after the end the last one holds, or the source starts over when
    // looping. Waits for the decoding thread when it is behind. Returns false with error filled
    // when the source failed.
    bool advance(double t, std::string* error);

    const Picture& picture() const { return current_; }
    // Changes whenever picture() does, so that an unchanged picture is not uploaded again.
    uint64_t version() const { return version_; }
    // The end of the source has been seen (the queue runs one picture ahead of picture()).
    bool ended() const { return ended_; }
    // Ended after exactly one picture: a still.
    bool still() const { return ended_ && firstPassPictures_ == 1; }
    // How many times the source has started over before the current picture: 0 in the first
    // pass, so a change after advance() means the picture jumped back to the start.
    int pass() const { return currentPass_; }
    // Seconds of one pass through the source, known once ended.
    double length() const { return length_; }
    // CPU seconds the decoding thread spent decoding and converting.
    double busySeconds() const { return busyMicroseconds_.load() / 1e6; }

private:
    struct Item {
        PictureSource::Read kind = PictureSource::Read::End;
        Picture picture;
        double seconds = 0;
        std::string error;
    };
    void run();

    std::unique_ptr<PictureSource> source_;
    const bool loop_;
    const double fallbackFps_;
    BoundedQueue<Item> queue_;
    BoundedQueue<Picture>
        spare_; // pictures handed back for reuse, so steady play allocates nothing
    std::thread thread_;
    std::atomic<int64_t> busyMicroseconds_{0};

    Picture current_;
    bool hasCurrent_ = false;
    std::optional<Item> next_;
    bool exhausted_ = false;
    uint64_t version_ = 0;
    bool ended_ = false;
    int pictures_ = 0; // of the current pass
    int passes_ = 0;   // ends seen by the render thread
    int currentPass_ = 0;
    int firstPassPictures_ = 0;
    double lastSeconds_ = 0;
    double offset_ = 0;
    double length_ = 0;
};

} // namespace qxrender

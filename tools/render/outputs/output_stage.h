// The render's outputs, encoded on a thread of their own behind a small bounded queue so that
// encoding overlaps the module's work on the render thread.
#pragma once

#include "bounded_queue.h"
#include "media_writer.h"
#include "picture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxrender {

// One output frame: the module's result and, for side-by-side outputs, the two inputs it saw.
struct OutputFrame {
    Picture result;
    Picture clip;
    Picture below;
};

// Makes the picture that is written from an output frame; runs on the encoding thread.
using FrameComposer = std::function<const Picture&(OutputFrame&)>;

// Thread-safety: submit, spare, finish and failed on the render thread; the encoding thread is
// private. The destructor stops it and removes every output not finished.
class OutputStage {
public:
    OutputStage(std::vector<std::unique_ptr<MediaWriter>> writers, FrameComposer compose,
                size_t queueCapacity = 3);
    ~OutputStage();
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    // A frame to fill, reusing a written one's memory when there is one.
    OutputFrame spare();
    // Queues a frame; waits while the queue is full. False once writing has failed.
    bool submit(OutputFrame frame);
    // Writes what is queued and completes every file. False with error filled when any write
    // failed; every output is then removed, as it is when the stage ends without finishing.
    bool finish(std::string* error);
    bool failed() const { return failed_.load(); }
    // Pictures the index-th writer took; call after finish.
    int frames(size_t index) const { return writers_[index]->frames(); }
    // CPU seconds the encoding thread spent composing and encoding.
    double busySeconds() const { return busyMicroseconds_.load() / 1e6; }

private:
    void run();

    std::vector<std::unique_ptr<MediaWriter>> writers_;
    FrameComposer compose_;
    BoundedQueue<OutputFrame> queue_;
    BoundedQueue<OutputFrame> spare_;
    std::thread thread_;
    std::atomic<bool> failed_{false};
    bool finished_ = false;
    std::mutex errorMutex_;
    std::string error_;
    std::atomic<int64_t> busyMicroseconds_{0};
};

} // namespace qxrender

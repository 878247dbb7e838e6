/*
 * Writes the outputs on a thread of its own. The render thread takes a frame from spare, fills it
 * and submits it to queue_. run pops each frame, composes it, hands the picture to every writer
 * and returns the frame to spare_ for reuse. A write failure is kept in error_ under errorMutex_
 * and flagged in failed_ for the render thread. finish closes the queue, joins the thread, then
 * completes every writer or aborts all; the destructor aborts them when finish has not succeeded.
 */
#include "output_stage.h"

#include "thread_cpu_time.h"

namespace qxrender {

OutputStage::OutputStage(std::vector<std::unique_ptr<MediaWriter>> writers, FrameComposer compose,
                         size_t queueCapacity)
    : writers_(std::move(writers)), compose_(std::move(compose)), queue_(queueCapacity),
      spare_(queueCapacity + 2) {
    // Started in the body, after every member that run reads is built.
    thread_ = std::thread([this] { run(); });
}

OutputStage::~OutputStage() {
    // Closing both queues ends run's loop, so the join returns.
    queue_.close();
    spare_.close();
    if (thread_.joinable()) thread_.join();
    if (!finished_) {
        for (auto& writer : writers_)
            writer->abort();
    }
}

OutputFrame OutputStage::spare() {
    std::optional<OutputFrame> frame = spare_.tryPop();
    // An empty frame when nothing waits for reuse.
    return frame ? std::move(*frame) : OutputFrame{};
}

bool OutputStage::submit(OutputFrame frame) {
    // A push waiting on a full queue is released when run closes the queue after a failure.
    return !failed_ && queue_.push(std::move(frame));
}

void OutputStage::run() {
    while (std::optional<OutputFrame> frame = queue_.pop()) {
        const double start = threadCpuSeconds();
        const Picture& picture = compose_(*frame);
        std::string error;
        for (auto& writer : writers_) {
            if (!writer->write(picture, &error)) {
                {
                    std::lock_guard<std::mutex> lock(errorMutex_);
                    error_ = error;
                }
                failed_ = true;
                // Nothing more can be written: release the render thread at once.
                queue_.close();
                return;
            }
        }
        busyMicroseconds_ += static_cast<int64_t>((threadCpuSeconds() - start) * 1e6);
        // A frame is dropped when spare_ is full.
        spare_.tryPush(std::move(*frame));
    }
}

bool OutputStage::finish(std::string* error) {
    queue_.close();
    if (thread_.joinable()) thread_.join();
    std::string problem;
    if (failed_) {
        std::lock_guard<std::mutex> lock(errorMutex_);
        problem = error_;
    }
    for (auto& writer : writers_) {
        // After a write failure, no writer is finished; after a failed finish, the later writers
        // are skipped.
        if (!problem.empty()) break;
        if (!writer->finish(&problem)) failed_ = true;
    }
    if (problem.empty()) {
        finished_ = true;
        return true;
    }
    // Finished files go too, so a failed run leaves no output.
    for (auto& writer : writers_)
        writer->abort();
    if (error) *error = problem;
    return false;
}

} // namespace qxrender

#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace qx {

// The process-wide runner of background jobs: two lanes, each a first-in, first-out queue served
// by a detached thread of its own at a low scheduling priority, so that file access and parsing
// stay off the render thread and out of its way.
// Jobs of one lane run one at a time in posting order; the two lanes run side by side. There is
// no stop: the worker and its threads live until the process ends, and jobs still queued then
// never run.
//
// Thread-safety: every operation may be called from any thread, including from a running job,
// which may post to its own lane.
class Worker {
public:
    using Job = std::function<void()>;

    // Creates the worker and starts both lane threads on the first call. Throws the runtime's
    // exception when a thread cannot be started; a lane whose thread did start keeps serving.
    static Worker& instance();

    // Appends `job` to the first lane. An exception thrown by the job, or an empty job, is
    // discarded and the lane goes on with its next job.
    void post(Job job);
    // Appends `job` to the second lane, with the same rules.
    void postSecond(Job job);

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

private:
    struct Lane {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Job> jobs;
    };

    Worker() = default;
    void start();
    static void push(Lane& lane, Job job);
    [[noreturn]] static void serve(Lane& lane);

    Lane first_;
    Lane second_;
};

} // namespace qx

#include "fault_log.h"
#include "watcher/worker.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

// Long enough for a loaded CI machine; a lane that works never comes near it.
constexpr auto kPatience = 20s;

// A one-shot signal whose state each copy shares, so that a job may still be returning from
// set() after the waiting test has finished.
class Signal {
public:
    void set() const { promise_->set_value(); }
    bool wait() const { return future_.wait_for(kPatience) == std::future_status::ready; }

private:
    std::shared_ptr<std::promise<void>> promise_ = std::make_shared<std::promise<void>>();
    std::shared_future<void> future_ = promise_->get_future().share();
};

// Which jobs ran, in order; shared with the jobs for the same reason.
class Log {
public:
    void add(const std::string& entry) const {
        std::lock_guard<std::mutex> hold(state_->mutex);
        state_->entries.push_back(entry);
    }
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> hold(state_->mutex);
        return state_->entries;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> entries;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(Worker, InstanceIsOneProcessWideWorker) {
    qx::Worker* first = &qx::Worker::instance();
    qx::Worker* fromOtherThread = nullptr;
    std::thread([&fromOtherThread] { fromOtherThread = &qx::Worker::instance(); }).join();
    EXPECT_EQ(first, fromOtherThread);
}

TEST(Worker, JobsOfALaneRunInPostingOrderWithoutOverlap) {
    const Log log;
    const Signal done;
    auto running = std::make_shared<std::atomic<int>>(0);
    auto overlaps = std::make_shared<std::atomic<int>>(0);
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        qx::Worker::instance().post([log, running, overlaps, name] {
            if (running->fetch_add(1) != 0) overlaps->fetch_add(1);
            std::this_thread::sleep_for(2ms);
            log.add(name);
            running->fetch_sub(1);
        });
    }
    qx::Worker::instance().post([done] { done.set(); });
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(overlaps->load(), 0);
}

TEST(Worker, AThrowingJobIsFollowedByTheNext) {
    const Log log;
    const Signal done;
    qx::Worker::instance().post([log] {
        log.add("throws");
        throw std::runtime_error("lost");
    });
    qx::Worker::instance().post([] { throw 42; });
    qx::Worker::instance().post(qx::Worker::Job());
    qx::Worker::instance().post([log, done] {
        log.add("next");
        done.set();
    });
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"throws", "next"}));
}

TEST(Worker, AJobPostedWhileTheLaneIsBusyIsFoundWithoutAWait) {
    // The lane's thread is held inside the first job while the second is posted, so it meets
    // the second in the queue instead of being woken for it.
    const Signal started;
    const Signal release;
    const Signal second;
    qx::Worker::instance().post([started, release] {
        started.set();
        release.wait();
    });
    ASSERT_TRUE(started.wait());
    qx::Worker::instance().post([second] { second.set(); });
    release.set();
    EXPECT_TRUE(second.wait());
}

TEST(Worker, AJobMayPostToItsOwnLane) {
    const Log log;
    const Signal done;
    qx::Worker::instance().post([log, done] {
        qx::Worker::instance().post([log, done] {
            log.add("posted");
            done.set();
        });
        log.add("poster returns");
    });
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"poster returns", "posted"}));
}

TEST(Worker, TheTwoLanesRunSideBySide) {
    // The first lane waits inside a job for a job of the second lane, which can only run when
    // the second lane has a thread of its own.
    const Signal secondRan;
    const Signal firstDone;
    auto sawSecond = std::make_shared<std::atomic<bool>>(false);
    qx::Worker::instance().post([secondRan, firstDone, sawSecond] {
        sawSecond->store(secondRan.wait());
        firstDone.set();
    });
    qx::Worker::instance().postSecond([secondRan] { secondRan.set(); });
    ASSERT_TRUE(firstDone.wait());
    EXPECT_TRUE(sawSecond->load());
}

TEST(Worker, PostingFromManyThreadsLosesNothing) {
    constexpr int kThreads = 4;
    constexpr int kJobs = 500;
    auto count = std::make_shared<std::atomic<int>>(0);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([count] {
            for (int i = 0; i < kJobs; ++i)
                qx::Worker::instance().post([count] { ++*count; });
        });
    }
    for (std::thread& t : posters)
        t.join();
    const Signal done;
    qx::Worker::instance().post([done] { done.set(); });
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(count->load(), kThreads * kJobs);
}

#if defined(__linux__)
// The lanes' jobs must not compete with the host's render thread: each lane thread runs under
// SCHED_IDLE or at least at a positive nice value, while the posting thread keeps its own.
TEST(Worker, LaneThreadsRunBelowThePostingThread) {
    const auto lowered = [] {
        const auto thread = static_cast<id_t>(syscall(SYS_gettid));
        return sched_getscheduler(0) == SCHED_IDLE || getpriority(PRIO_PROCESS, thread) > 0;
    };
    const int postingPolicy = sched_getscheduler(0);
    std::atomic<int> loweredLanes{0};
    Signal first, second;
    qx::Worker::instance().post([&loweredLanes, lowered, first] {
        loweredLanes += lowered() ? 1 : 0;
        first.set();
    });
    qx::Worker::instance().postSecond([&loweredLanes, lowered, second] {
        loweredLanes += lowered() ? 1 : 0;
        second.set();
    });
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(loweredLanes, 2);
    testsupport::logFault("Background scans beside the render thread", "ran below its priority", 2,
                          loweredLanes);
    EXPECT_EQ(sched_getscheduler(0), postingPolicy) << "the posting thread is left alone";
}
#endif

} // namespace

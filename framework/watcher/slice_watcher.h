#pragma once

#include "os_services.h"
#include "scan_candidates.h"
#include "slice_set.h"
#include "worker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace qx {

// Keeps a parsed, current list of the host's advanced-output files (the live file of each host
// edition and the saved presets) for the plug-ins of the family. Every processed frame calls
// tick; at most once a second tick hands a scan to the background worker, which re-reads only
// new or changed files and publishes the new list under the lock. Published sets are immutable
// and shared, so a reader may keep one after the watcher has dropped it.
class SliceWatcher {
public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;
    // Hands a job to the thread that runs scans, one at a time.
    using Poster = std::function<void(Worker::Job)>;

    // The process-wide watcher on the system's services, the steadySeconds clock and the first
    // lane of the worker. Created on the first call (thread-safe) and never destroyed.
    static SliceWatcher& instance();

    // A watcher of its own, for tests and tools; it must outlive every job it has posted.
    SliceWatcher(const OsServices& os, Clock clock, Poster post);

    SliceWatcher(const SliceWatcher&) = delete;
    SliceWatcher& operator=(const SliceWatcher&) = delete;

    // Requests a scan on the first call, afterwards at most once a second counted from request
    // to request, and never while the previous scan is queued or running. One clock read and a
    // few atomic operations; never waits and never throws. Thread-safety: any thread, usually
    // the host's render thread; of callers racing in the same moment exactly one requests.
    void tick() noexcept;

    // Finds the candidate files, re-reads those whose path or time is new, and publishes the
    // list newest first, incrementing generation when it differs from the published one. Returns
    // at once when no candidate's path, time or size changed. Nothing is reported: unreadable,
    // oversized or malformed files simply give no set; a file that was read and gave no set is
    // not read again while its time and size stay the same. Memory the reading freed goes back
    // to the system. Thread-safety: one scan at a time (the worker's first lane); the lock is
    // never held during file access or parsing.
    void scan();

    // The published set the selector names: empty or "auto" the newest, "live" the newest live
    // file, otherwise the set whose name matches (A-Z in any case); the newest when nothing
    // matches; empty when nothing is published. Thread-safety: any thread.
    std::shared_ptr<const SliceSet> pick(std::string_view selector) const;

    // The published list, newest first. Thread-safety: any thread.
    std::vector<std::shared_ptr<const SliceSet>> sets() const;

    // 1 at creation, incremented by every publication that changes the list.
    // Thread-safety: any thread.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

private:
    // Null when the file cannot be read or gives no set; `read` tells whether its bytes were read.
    std::shared_ptr<const SliceSet> readSet(const ScanEntry& entry, bool& read) const;

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<const SliceSet>> sets_;
    std::atomic<std::uint64_t> generation_{1};
    std::atomic<bool> busy_{false};
    std::atomic<bool> forceScan_{true};
    // Atomic because every ticking thread reads it while the one that wins a request writes it.
    std::atomic<double> lastScan_{-1'000'000'000.0};
    // Touched only by scan, which runs one at a time.
    std::vector<ScanEntry> signature_;
    std::vector<ScanEntry> gaveNoSet_;

    const OsServices& os_;
    Clock clock_;
    Poster post_;
};

} // namespace qx

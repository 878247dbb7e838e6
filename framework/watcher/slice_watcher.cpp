#include "slice_watcher.h"

#include "advanced_output_reader.h"
#include "ascii_text.h"
#include "free_memory.h"
#include "steady_seconds.h"

#include <algorithm>
#include <unordered_map>

namespace qx {

namespace {

constexpr double kScanInterval = 1.0;
constexpr std::int64_t kReadLimit = 67'108'864;

// The file name without its last four characters (the ".xml"); a shorter name stays whole.
std::string setName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return file.size() < 4 ? file : file.substr(0, file.size() - 4);
}

} // namespace

SliceWatcher& SliceWatcher::instance() {
    // Process-wide by design: shared by every plug-in instance of the module, never destroyed,
    // because a queued or running scan may still use it when the process ends.
    static SliceWatcher* const watcher =
        new SliceWatcher(systemOsServices(), steadySeconds,
                         [](Worker::Job job) { Worker::instance().post(std::move(job)); });
    return *watcher;
}

SliceWatcher::SliceWatcher(const OsServices& os, Clock clock, Poster post)
    : os_(os), clock_(std::move(clock)), post_(std::move(post)) {}

void SliceWatcher::tick() noexcept {
    const double now = clock_();
    if (!forceScan_.load(std::memory_order_relaxed) &&
        now - lastScan_.load(std::memory_order_relaxed) < kScanInterval)
        return;
    if (busy_.exchange(true, std::memory_order_acq_rel)) return;
    lastScan_.store(now, std::memory_order_relaxed);
    forceScan_.store(false, std::memory_order_relaxed);
    try {
        // A scan that throws leaves busy set, which stops further scans rather than repeating
        // a failure (memory exhausted) every second.
        post_([this] {
            scan();
            busy_.store(false, std::memory_order_release);
        });
    } catch (...) {
        // The worker could not be started or the job not queued: no scan is pending, so a
        // later tick may try again, and the render thread never sees the exception.
        busy_.store(false, std::memory_order_release);
    }
}

void SliceWatcher::scan() {
    std::vector<ScanEntry> candidates = candidateFiles(os_);
    if (candidates == signature_) return;

    std::unordered_map<std::string, std::shared_ptr<const SliceSet>> published;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& set : sets_)
            published.emplace(set->path, set);
    }

    std::vector<std::shared_ptr<const SliceSet>> next;
    std::vector<ScanEntry> gaveNoSet;
    bool readAny = false;
    for (const ScanEntry& entry : candidates) {
        // Path and time only: a rewrite within the same second keeps its earlier set.
        const auto found = published.find(entry.path);
        if (found != published.end() && found->second->modified == entry.modified) {
            next.push_back(found->second);
            continue;
        }
        // A large file that never parses would otherwise be read again whenever another file
        // changes, which with a live file rewritten often is every scan.
        if (std::find(gaveNoSet_.begin(), gaveNoSet_.end(), entry) != gaveNoSet_.end()) {
            gaveNoSet.push_back(entry);
            continue;
        }
        bool read = false;
        if (std::shared_ptr<const SliceSet> set = readSet(entry, read))
            next.push_back(std::move(set));
        else if (read)
            gaveNoSet.push_back(entry);
        readAny = readAny || read;
    }
    // The file's text and the reader's tables are gone by now; without this the allocator
    // would keep their pages for the rest of the host's run.
    if (readAny) releaseFreeMemory();
    std::stable_sort(next.begin(), next.end(),
                     [](const auto& a, const auto& b) { return a->modified > b->modified; });

    std::lock_guard<std::mutex> hold(lock_);
    bool changed = next.size() != sets_.size();
    for (std::size_t i = 0; !changed && i < next.size(); ++i)
        changed = next[i]->hash != sets_[i]->hash || next[i]->path != sets_[i]->path;
    sets_ = std::move(next);
    signature_ = std::move(candidates);
    gaveNoSet_ = std::move(gaveNoSet);
    if (changed) generation_.fetch_add(1, std::memory_order_acq_rel);
}

std::shared_ptr<const SliceSet> SliceWatcher::readSet(const ScanEntry& entry, bool& read) const {
    const std::optional<std::string> text = os_.readFile(entry.path, kReadLimit);
    read = text.has_value();
    if (!text) return nullptr;
    auto set = std::make_shared<SliceSet>();
    set->path = entry.path;
    set->name = setName(entry.path);
    set->live = entry.path.find("Preferences") != std::string::npos;
    set->modified = entry.modified;
    if (!parseAdvancedOutput(*text, *set) || set->slices.empty()) return nullptr;
    return set;
}

std::shared_ptr<const SliceSet> SliceWatcher::pick(std::string_view selector) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (sets_.empty()) return nullptr;
    const std::string s = normalizeSelector(selector);
    if (s.empty() || s == "auto") return sets_.front();
    for (const auto& set : sets_) {
        if ((s == "live" && set->live) || asciiLower(set->name) == s) return set;
    }
    return sets_.front();
}

std::vector<std::shared_ptr<const SliceSet>> SliceWatcher::sets() const {
    std::lock_guard<std::mutex> hold(lock_);
    return sets_;
}

} // namespace qx

/*
 * Keeps one process-wide log sink behind a mutex: setLogSink swaps it, and qxhostForwardLog hands
 * each non-null line to it, or writes the line to stderr when the sink is empty.
 */
#include "log_forwarding.h"

#include <cstdio>
#include <mutex>

namespace qxhost {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

} // namespace

void setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    currentSink() = std::move(sink);
}

extern "C" void qxhostForwardLog(const char* message) {
    if (message == nullptr) return;
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (currentSink()) {
        currentSink()(message);
    } else {
        std::fprintf(stderr, "%s\n", message);
    }
}

} // namespace qxhost

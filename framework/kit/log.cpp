#include "log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace qx {

namespace {

// Process-wide by nature: the host registers one log function for the whole module.
std::atomic<ffgl::LogCallback> logCallback{nullptr};

} // namespace

void setLogCallback(ffgl::LogCallback callback) {
    logCallback.store(callback);
}

void logToHost(const char* format, ...) {
    ffgl::LogCallback callback = logCallback.load();
    if (!callback) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    callback(text);
}

} // namespace qx

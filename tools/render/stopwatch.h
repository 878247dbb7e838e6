// Wall-clock seconds since a start, for the time shares the closing line tells.
#pragma once

#include <chrono>

namespace qxrender {

class Stopwatch {
public:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace qxrender

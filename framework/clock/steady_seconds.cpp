#include "steady_seconds.h"

#include <chrono>
#include <cstdint>

namespace qx {

namespace {

int64_t nowNanoseconds() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

double steadySeconds() {
    // A function-local static is initialised exactly once even when threads race, which fixes
    // the origin at the first call in the process.
    static const int64_t origin = nowNanoseconds();
    return static_cast<double>(nowNanoseconds() - origin) / 1e9;
}

} // namespace qx

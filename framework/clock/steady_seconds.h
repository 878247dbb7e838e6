#pragma once

namespace qx {

// Seconds since the first call in the process, from the monotonic clock. The first call fixes
// the origin once, even when threads race. Thread-safety: any thread.
double steadySeconds();

} // namespace qx

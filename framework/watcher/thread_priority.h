#pragma once

namespace qx {

// Puts the calling thread below the host's threads, so that background scans take only time the
// render thread leaves unused: SCHED_IDLE on Linux (the lowest nice value where that is refused),
// background mode on Windows (below-normal where that is refused). Returns false when the system
// refused every way; the thread then keeps running as it was.
bool lowerCurrentThreadPriority();

} // namespace qx

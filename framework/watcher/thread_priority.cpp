#include "thread_priority.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qx {

bool lowerCurrentThreadPriority() {
#if defined(_WIN32)
    // Background mode also lowers the thread's disk and memory priority.
    const HANDLE self = GetCurrentThread();
    return SetThreadPriority(self, THREAD_MODE_BACKGROUND_BEGIN) ||
           SetThreadPriority(self, THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
    sched_param param{};
    param.sched_priority = 0;
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0) return true;
    // On Linux a nice value belongs to the thread, not the whole process.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, thread, 19) == 0;
#else
    return false;
#endif
}

} // namespace qx

#include "free_memory.h"

// Any C library header tells whether this is glibc; <malloc.h> holds the call on both systems.
#include <cstddef>
#if defined(_WIN32) || defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qx {

void releaseFreeMemory() {
#if defined(_WIN32)
    _heapmin();
#elif defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace qx

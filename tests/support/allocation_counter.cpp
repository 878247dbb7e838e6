// Replaces the global allocation operators. Kept in a file of its own so that no caller sees
// the replacement inline.
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// One counter shared by every thread. Relaxed order is enough because only the total is read.
std::atomic<long> allocations{0};
// thread_local, so only threads that have switched counting on add to the total.
thread_local bool countThisThread = false;

// A zero size is raised to 1, so malloc returns a real block rather than a possible null, which
// operator new would report as bad_alloc.
void* counted(std::size_t size) {
    if (countThisThread) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
} // namespace

namespace testsupport {
void countAllocationsOnThisThread(bool on) {
    countThisThread = on;
}

long allocationCount() {
    return allocations.load(std::memory_order_relaxed);
}
} // namespace testsupport

// The throwing forms turn a null from malloc into bad_alloc; the nothrow forms below return the
// null as it is.
void* operator new(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
// Every form of new allocates through malloc, so every form of delete, sized or not, ends in free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

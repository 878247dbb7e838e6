// Counts the operator new calls of one thread in the executable that links
// allocation_counter.cpp (which replaces the global allocation functions, so such a test needs an
// executable of its own). Other threads, such as the framework's background worker, are not
// counted.
#pragma once

namespace testsupport {

// Starts or stops counting the calling thread's allocations.
void countAllocationsOnThisThread(bool on);

// Allocations counted so far, through any form of operator new. Thread-safe.
long allocationCount();

} // namespace testsupport

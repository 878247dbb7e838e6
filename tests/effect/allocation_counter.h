// Counts the operator new calls of one thread in the executable that links
// allocation_counter.cpp. Other threads (the framework's background worker) are not counted.
#pragma once

namespace panefill::test {

// Starts or stops counting the calling thread's allocations.
void countAllocationsOnThisThread(bool on);

// Allocations counted so far, through any form of operator new. Thread-safe.
long allocationCount();

} // namespace panefill::test

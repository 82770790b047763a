// Counts heap allocations and mutex locks made by the current thread while a
// scope is active, to prove a code path is allocation- and lock-free.
#pragma once

namespace testhelpers
{
struct AllocationCounts
{
    long allocations = 0;
    long locks = 0;
};

/** True when the test binary replaced operator new and wrapped the pthread lock. */
bool countingAvailable();

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    AllocationCounts get() const;
};
} // namespace testhelpers

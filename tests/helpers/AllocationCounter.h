// Counts heap allocations, mutex locks and file reads made by the current thread
// while a scope is active, to prove a code path is real-time safe.
#pragma once

namespace testhelpers
{
struct AllocationCounts
{
    long allocations = 0;
    long locks = 0;
    long fileReads = 0; // read(), pread() and fread() calls

    AllocationCounts& operator+= (const AllocationCounts& other)
    {
        allocations += other.allocations;
        locks += other.locks;
        fileReads += other.fileReads;
        return *this;
    }
};

/** True when the test binary replaced operator new and wrapped the lock and read calls. */
bool countingAvailable();

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    AllocationCounts get() const;
};
} // namespace testhelpers

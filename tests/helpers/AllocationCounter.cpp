// Replaces the global operator new and wraps pthread_mutex_lock for this test
// binary (not in sanitizer builds, whose interceptors need them).
#include "helpers/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local long allocationCount = 0;
thread_local long lockCount = 0;
} // namespace

namespace testhelpers
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocationCount = 0;
    lockCount = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = false;
}

AllocationCounts ScopedAllocationCounter::get() const
{
    return {allocationCount, lockCount};
}

#if PELKA_COUNT_ALLOCATIONS
bool countingAvailable()
{
    return true;
}
#else
bool countingAvailable()
{
    return false;
}
#endif
} // namespace testhelpers

#if PELKA_COUNT_ALLOCATIONS
#include <dlfcn.h>
#include <pthread.h>

namespace
{
void* countedAlloc (std::size_t size)
{
    if (counting)
        ++allocationCount;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocationCount;
    const auto a = (std::size_t) align;
    if (void* p = std::aligned_alloc (a, ((size + a - 1) / a) * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return countedAlloc (size);
}
void* operator new[] (std::size_t size)
{
    return countedAlloc (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlloc (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlloc (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return countedAlignedAlloc (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return countedAlignedAlloc (size, a);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

// juce::CriticalSection and std::mutex both lock through here.
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using LockFn = int (*) (pthread_mutex_t*);
    static LockFn real = reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (counting)
        ++lockCount;
    return real (m);
}
#endif

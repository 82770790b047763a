// Replaces the global operator new and wraps pthread_mutex_lock for this test
// binary (not in sanitizer builds, whose interceptors need them).
#include "helpers/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Every counter is thread_local, so only work done on the thread that owns a
// ScopedAllocationCounter is counted.
thread_local bool counting = false;
thread_local long allocationCount = 0;
thread_local long lockCount = 0;
thread_local long readCount = 0;
} // namespace

namespace testhelpers
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    // The counts are reset before counting is switched on, so the reset itself cannot be counted
    // and every get() starts from zero.
    allocationCount = 0;
    lockCount = 0;
    readCount = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    // Switching counting off leaves the counts intact, so get() still reports them afterwards.
    counting = false;
}

AllocationCounts ScopedAllocationCounter::get() const
{
    return {allocationCount, lockCount, readCount};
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
#include <stdio.h>
#include <unistd.h>

namespace
{
void* countedAlloc (std::size_t size)
{
    if (counting)
        ++allocationCount;
    // A zero-size request is turned into one byte, so a distinct pointer is still returned instead
    // of a possible null from malloc (0).
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocationCount;
    const auto a = (std::size_t) align;
    // aligned_alloc needs a size that is a whole multiple of the alignment, so the size is rounded
    // up: 100 bytes at 64-byte alignment becomes 128.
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
// The nothrow forms go through the same counted path and turn its bad_alloc into nullptr.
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
// Memory from both malloc and aligned_alloc is released with free, so every delete form, sized or
// aligned, simply frees.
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
    // RTLD_NEXT finds the next definition after this one, the C library's, which is looked up once
    // and then called for every lock.
    static LockFn real = reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (counting)
        ++lockCount;
    return real (m);
}

// JUCE's file streams read through read(); decoders may use stdio.
extern "C" ssize_t read (int fd, void* buffer, size_t size)
{
    using ReadFn = ssize_t (*) (int, void*, size_t);
    // Counts calls, not bytes: one large read and one tiny read both add one.
    static ReadFn real = reinterpret_cast<ReadFn> (dlsym (RTLD_NEXT, "read"));
    if (counting)
        ++readCount;
    return real (fd, buffer, size);
}

extern "C" ssize_t pread64 (int fd, void* buffer, size_t size, off64_t offset)
{
    using ReadFn = ssize_t (*) (int, void*, size_t, off64_t);
    static ReadFn real = reinterpret_cast<ReadFn> (dlsym (RTLD_NEXT, "pread64"));
    if (counting)
        ++readCount;
    return real (fd, buffer, size, offset);
}

extern "C" size_t fread (void* buffer, size_t size, size_t count, FILE* stream)
{
    using ReadFn = size_t (*) (void*, size_t, size_t, FILE*);
    static ReadFn real = reinterpret_cast<ReadFn> (dlsym (RTLD_NEXT, "fread"));
    if (counting)
        ++readCount;
    return real (buffer, size, count, stream);
}
#endif

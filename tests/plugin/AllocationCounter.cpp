/*
 * Replaces the global operator new and delete so tests can count heap allocations: while the
 * calling thread is armed, each new or new[] adds one to a single process-wide atomic count, and
 * memory comes from malloc and goes back through free.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace quorin
{
std::atomic<long>& AllocationCounter::count()
{
    static std::atomic<long> n { 0 };
    return n;
}

bool& AllocationCounter::armed()
{
    static thread_local bool flag = false;
    return flag;
}
} // namespace quorin

namespace
{
void* countedAllocation (std::size_t size)
{
    if (quorin::AllocationCounter::armed())
        ++quorin::AllocationCounter::count();

    // A zero-byte request is bumped to one so that new(0) still returns a distinct non-null block.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

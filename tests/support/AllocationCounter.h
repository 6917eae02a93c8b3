#pragma once

#include <atomic>

// Counts operator new calls on the current thread while a scope is armed.
// The replacement operators live in AllocationCounter.cpp.
namespace quorin
{
struct AllocationCounter
{
    static std::atomic<long>& count();
    static bool& armed();   // thread-local

    AllocationCounter()  { count() = 0; armed() = true; }
    ~AllocationCounter() { armed() = false; }
    long allocations() const { return count().load(); }
};
} // namespace quorin

#pragma once

#include <atomic>

// Counts what a real-time thread must not do, on the current thread while a
// scope is armed: operator new calls, and locks taken through pthreads
// (mutexes, read-write and spin locks).
// The replacement functions live in AllocationCounter.cpp.
namespace quorin
{
struct AllocationCounter
{
    static std::atomic<long>& count();
    static std::atomic<long>& lockCount();
    static bool& armed();   // thread-local

    AllocationCounter()  { count() = 0; lockCount() = 0; armed() = true; }
    ~AllocationCounter() { armed() = false; }
    long allocations() const { return count().load(); }
    long locks() const { return lockCount().load(); }

    // Work on the armed thread that is not under test, such as moving a
    // parameter between blocks, runs disarmed.
    struct Pause
    {
        Pause()  { armed() = false; }
        ~Pause() { armed() = true; }
    };
};
} // namespace quorin

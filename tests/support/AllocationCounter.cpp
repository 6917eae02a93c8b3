#include "support/AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace quorin
{
std::atomic<long>& AllocationCounter::count()
{
    static std::atomic<long> n { 0 };
    return n;
}

std::atomic<long>& AllocationCounter::lockCount()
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

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The C library's own function behind one of ours. It is looked up on first
// use and kept in a plain atomic, not a guarded static: guarding a static can
// itself take a lock, which would come back here.
template <typename Function>
Function* countLockAndFindReal (std::atomic<Function*>& real, const char* name)
{
    if (quorin::AllocationCounter::armed())
        ++quorin::AllocationCounter::lockCount();

    auto* function = real.load (std::memory_order_relaxed);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function*> (dlsym (RTLD_NEXT, name));
        if (function == nullptr)
            std::abort();
        real.store (function, std::memory_order_relaxed);
    }
    return function;
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
// Code built by GCC (the C++ library, GoogleTest) calls the sized forms even
// when clang, which does not use them by default, has not declared them.
#if ! __cpp_sized_deallocation
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
#endif
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// Every lock that can block on another thread (a condition wait needs a
// locked mutex first). The executable's definitions come before the C
// library's, so the framework's locks land here too.
extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    static std::atomic<int (*)(pthread_mutex_t*)> real;
    return countLockAndFindReal (real, "pthread_mutex_lock") (m);
}

int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t)
{
    static std::atomic<int (*)(pthread_mutex_t*, const timespec*)> real;
    return countLockAndFindReal (real, "pthread_mutex_timedlock") (m, t);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    static std::atomic<int (*)(pthread_rwlock_t*)> real;
    return countLockAndFindReal (real, "pthread_rwlock_rdlock") (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    static std::atomic<int (*)(pthread_rwlock_t*)> real;
    return countLockAndFindReal (real, "pthread_rwlock_wrlock") (l);
}

int pthread_spin_lock (pthread_spinlock_t* l)
{
    static std::atomic<int (*)(pthread_spinlock_t*)> real;
    return countLockAndFindReal (real, "pthread_spin_lock") (l);
}
}

// Locks: ZnBasicMutex (not recursive), ZnRecursiveMutex, and a scoped locker
// that accepts a null mutex (for locks that may already be gone at exit).
#pragma once

#include <zntext/global.h>

#include <mutex>

// A mutex that may not be locked again by the thread that holds it.
//
//     ZnBasicMutex mutex;
//     ZnMutexLocker<ZnBasicMutex> locker(&mutex); // unlocked at the end of the scope
class ZnBasicMutex {
public:
    void lock() { m.lock(); }
    void unlock() { m.unlock(); }
    bool tryLock() { return m.try_lock(); }

private:
    std::mutex m;
};

// A mutex the thread that holds it may lock again (and must unlock as often).
class ZnRecursiveMutex {
public:
    void lock() { m.lock(); }
    void unlock() { m.unlock(); }
    bool tryLock() { return m.try_lock(); }

private:
    std::recursive_mutex m;
};

// Locks a mutex for the duration of a scope; a null mutex is accepted and
// nothing is locked.
template <typename Mutex>
class ZnMutexLocker {
public:
    explicit ZnMutexLocker(Mutex *mutex) : mutex(mutex)
    {
        if (mutex)
            mutex->lock();
    }
    ~ZnMutexLocker() { unlock(); }
    ZnMutexLocker(const ZnMutexLocker &) = delete;
    ZnMutexLocker &operator=(const ZnMutexLocker &) = delete;
    void unlock()
    {
        if (mutex)
            mutex->unlock();
        mutex = nullptr;
    }

private:
    Mutex *mutex;
};

// Locks: ZnBasicMutex (not recursive), ZnRecursiveMutex, and a scoped locker
// that accepts a null mutex (for locks that may already be gone at exit).
#pragma once

#include <zntext/global.h>

#include <mutex>

class ZnBasicMutex {
public:
    void lock() { m.lock(); }
    void unlock() { m.unlock(); }
    bool tryLock() { return m.try_lock(); }

private:
    std::mutex m;
};

class ZnRecursiveMutex {
public:
    void lock() { m.lock(); }
    void unlock() { m.unlock(); }
    bool tryLock() { return m.try_lock(); }

private:
    std::recursive_mutex m;
};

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

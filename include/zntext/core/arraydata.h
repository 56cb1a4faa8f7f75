// The reference-counted buffer behind ZnString and ZnByteArray.
//
// One allocation holds a header and the elements, followed by one zero
// element so that data() is always terminated. A header with ref == -1 is
// static and immortal (the shared empty buffer). Buffers are shared between
// copies and detached before a write (copy on write); the count is atomic so
// that copies may live on different threads, but one object is used by one
// thread at a time.
#pragma once

#include <zntext/global.h>

#include <atomic>
#include <cstring>
#include <new>

namespace ZnCorePrivate {

struct ArrayHeader {
    std::atomic<int> ref;
    int reserved;
    ZnSizeType size;
    ZnSizeType capacity;  // elements, not counting the terminator
};

// The immortal empty buffer; large enough for the terminator of any element type.
ZN_EXPORT ArrayHeader *sharedEmptyHeader() noexcept;

// Allocates a buffer for `capacity` elements of `elementSize` bytes (plus the
// terminator) with ref 1 and size 0. Aborts on exhaustion or on a size that
// cannot be represented, like operator new would throw: the product does not
// throw, and a half-made string is worse than a clean stop.
ZN_EXPORT ArrayHeader *allocateArray(ZnSizeType capacity, std::size_t elementSize) noexcept;

// Called on exhaustion in allocateArray before the message and the abort, so
// that a program can end in its own way (a message, an exit status); when it
// returns, the abort follows. Returns the previous handler; null: none.
using AllocationFailureHandler = void (*)();
ZN_EXPORT AllocationFailureHandler setAllocationFailureHandler(AllocationFailureHandler handler) noexcept;
ZN_EXPORT void freeArray(ArrayHeader *h) noexcept;

template <typename T>
inline T *arrayElements(ArrayHeader *h) noexcept
{
    return reinterpret_cast<T *>(reinterpret_cast<char *>(h) + sizeof(ArrayHeader));
}

template <typename T>
class SharedArray {
public:
    SharedArray() noexcept = default;  // null
    explicit SharedArray(ArrayHeader *h) noexcept : d(h) {}
    SharedArray(const SharedArray &o) noexcept : d(o.d) { ref(); }
    SharedArray(SharedArray &&o) noexcept : d(o.d) { o.d = nullptr; }
    ~SharedArray() { deref(); }
    SharedArray &operator=(const SharedArray &o) noexcept
    {
        if (d != o.d) {
            SharedArray tmp(o);
            swap(tmp);
        }
        return *this;
    }
    SharedArray &operator=(SharedArray &&o) noexcept
    {
        SharedArray tmp(std::move(o));
        swap(tmp);
        return *this;
    }
    void swap(SharedArray &o) noexcept { std::swap(d, o.d); }

    static SharedArray empty() noexcept { return SharedArray(sharedEmptyHeader()); }
    static SharedArray withCapacity(ZnSizeType n)
    {
        SharedArray a(allocateArray(n, sizeof(T)));
        arrayElements<T>(a.d)[0] = T();
        return a;
    }

    bool isNull() const noexcept { return d == nullptr; }
    ZnSizeType size() const noexcept { return d ? d->size : 0; }
    ZnSizeType capacity() const noexcept { return d ? d->capacity : 0; }
    const T *data() const noexcept { return d ? arrayElements<T>(d) : nullptr; }
    T *mutableData() noexcept { return arrayElements<T>(d); }  // after detach()
    bool isShared() const noexcept { return d && d->ref.load(std::memory_order_relaxed) != 1; }
    bool isStatic() const noexcept { return d && d->ref.load(std::memory_order_relaxed) == -1; }
    ArrayHeader *header() const noexcept { return d; }

    // Makes this buffer unshared with room for `minCapacity` elements,
    // keeping the current contents.
    void detach(ZnSizeType minCapacity)
    {
        const ZnSizeType n = size();
        if (d && !isShared() && d->capacity >= minCapacity)
            return;
        ZnSizeType cap = minCapacity < n ? n : minCapacity;
        SharedArray fresh(allocateArray(cap, sizeof(T)));
        if (n)
            std::memcpy(fresh.mutableData(), data(), std::size_t(n) * sizeof(T));
        fresh.d->size = n;
        fresh.mutableData()[n] = T();
        swap(fresh);
    }
    // Room for `needed` elements; grows geometrically so appends are amortised O(1).
    void reserveForAppend(ZnSizeType needed)
    {
        if (d && !isShared() && d->capacity >= needed)
            return;
        ZnSizeType cap = capacity() + capacity() / 2;
        detach(cap > needed ? cap : needed);
    }
    // Sets the size of an unshared buffer and writes the terminator.
    void setSize(ZnSizeType n) noexcept
    {
        d->size = n;
        mutableData()[n] = T();
    }

private:
    void ref() noexcept
    {
        if (d && d->ref.load(std::memory_order_relaxed) != -1)
            d->ref.fetch_add(1, std::memory_order_relaxed);
    }
    void deref() noexcept
    {
        if (d && d->ref.load(std::memory_order_relaxed) != -1 &&
            d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            freeArray(d);
    }

    ArrayHeader *d = nullptr;
};

}  // namespace ZnCorePrivate

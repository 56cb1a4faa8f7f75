// The shared buffer behind ZnString and ZnByteArray.
// Covered by tests/core/test_string.cpp.

#include <zntext/core/arraydata.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ZnCorePrivate {

namespace {
// Immortal: ref == -1 is never counted, so the buffer is never freed.
struct StaticEmpty {
    ArrayHeader header{{-1}, 0, 0, 0};
    char32_t terminator = 0;
};
StaticEmpty staticEmpty;
}  // namespace

ArrayHeader *sharedEmptyHeader() noexcept
{
    return &staticEmpty.header;
}

namespace {
std::atomic<AllocationFailureHandler> failureHandler{nullptr};
} // namespace

AllocationFailureHandler setAllocationFailureHandler(AllocationFailureHandler handler) noexcept
{
    return failureHandler.exchange(handler, std::memory_order_acq_rel);
}

ArrayHeader *allocateArray(ZnSizeType capacity, std::size_t elementSize) noexcept
{
    // Detect and prevent integer overflow: capacity + 1 elements plus the header.
    constexpr ZnSizeType maxBytes = std::numeric_limits<ZnSizeType>::max() / 2;
    if (capacity < 0 || ZnSizeType(elementSize) == 0 ||
        capacity > (maxBytes - ZnSizeType(sizeof(ArrayHeader))) / ZnSizeType(elementSize) - 1) {
        std::fputs("zntext: array size out of range\n", stderr);
        std::abort();
    }
    std::size_t bytes = sizeof(ArrayHeader) + std::size_t(capacity + 1) * elementSize;
    void *p = std::malloc(bytes);
    if (!p) {
        if (const AllocationFailureHandler handler = failureHandler.load(std::memory_order_acquire))
            handler();
        std::fputs("zntext: out of memory\n", stderr);
        std::abort();
    }
    auto *h = new (p) ArrayHeader{{1}, 0, 0, capacity};
    return h;
}

void freeArray(ArrayHeader *h) noexcept
{
    h->~ArrayHeader();
    std::free(h);
}

}  // namespace ZnCorePrivate

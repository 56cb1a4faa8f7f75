// Tells whether an object's virtual function is a given class's own
// implementation, by comparing entries of their virtual tables (Itanium C++
// ABI on x86). The reader uses it to skip calls that would do nothing and to
// read a source's text in place; on other ABIs every function counts as
// overridden, which is slower but behaves the same.
#pragma once

#include <cstdint>
#include <cstring>

namespace ZnXmlPrivate {

// The code address that a call of `pmf` on `object` reaches, or null when
// that cannot be told.
template <typename Class, typename Pmf> inline const void *virtualEntry(const Class *object, Pmf pmf) noexcept
{
#if defined(__GXX_ABI_VERSION) && (defined(__x86_64__) || defined(__i386__))
    struct Representation {
        std::uintptr_t ptr; // 1 + offset in the virtual table, for a virtual function
        std::ptrdiff_t adj; // this-adjustment
    } rep;
    static_assert(sizeof(Pmf) == sizeof(Representation), "unexpected member pointer layout");
    std::memcpy(&rep, &pmf, sizeof rep);
    if (!object || (rep.ptr & 1) == 0)
        return nullptr;
    const char *self = reinterpret_cast<const char *>(object) + rep.adj;
    const void *const *table = *reinterpret_cast<const void *const *const *>(self);
    return table[(rep.ptr - 1) / sizeof(void *)];
#else
    (void)object;
    (void)pmf;
    return nullptr;
#endif
}

// Whether `object` uses the implementation that `reference` uses.
template <typename Class, typename Pmf>
inline bool sameVirtual(const Class *object, const Class *reference, Pmf pmf) noexcept
{
    const void *a = virtualEntry(object, pmf);
    return a && a == virtualEntry(reference, pmf);
}

} // namespace ZnXmlPrivate

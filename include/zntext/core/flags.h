// ZnFlags: a type-safe set of bits of one enumeration.
#pragma once

#include <zntext/global.h>

// A set of the bits of one enumeration, which only combines with values of
// that enumeration.
//
//     ZnFlags<Zn::SplitBehaviorFlags> behavior = Zn::SkipEmptyParts;
//     if (behavior.testFlag(Zn::SkipEmptyParts)) ...
template <typename Enum>
class ZnFlags {
public:
    using Int = std::uint32_t;

    constexpr ZnFlags() noexcept = default;
    constexpr ZnFlags(Enum e) noexcept : bits(static_cast<Int>(e)) {}
    constexpr static ZnFlags fromInt(Int i) noexcept { ZnFlags f; f.bits = i; return f; }

    constexpr Int toInt() const noexcept { return bits; }
    constexpr bool testFlag(Enum e) const noexcept
    {
        // A multi-bit enumerator needs all its bits: for ZnIODevice::ReadWrite (3), bits of 1 give
        // 1 & 3 = 1, so false. Zero is tested apart, since masking with 0 would match every set.
        return static_cast<Int>(e) == 0 ? bits == 0 : (bits & static_cast<Int>(e)) == static_cast<Int>(e);
    }
    constexpr ZnFlags &setFlag(Enum e, bool on = true) noexcept
    {
        if (on)
            bits |= static_cast<Int>(e);
        else
            bits &= ~static_cast<Int>(e);
        return *this;
    }
    // Explicit, so a set works in a condition but never converts silently to an integer.
    constexpr explicit operator bool() const noexcept { return bits != 0; }

    constexpr ZnFlags operator|(ZnFlags o) const noexcept { return fromInt(bits | o.bits); }
    constexpr ZnFlags operator&(ZnFlags o) const noexcept { return fromInt(bits & o.bits); }
    // Flips all 32 bits, named by an enumerator or not: 0x1 becomes 0xFFFFFFFE, useful as a mask
    // for &=.
    constexpr ZnFlags operator~() const noexcept { return fromInt(~bits); }
    constexpr ZnFlags &operator|=(ZnFlags o) noexcept { bits |= o.bits; return *this; }
    constexpr ZnFlags &operator&=(ZnFlags o) noexcept { bits &= o.bits; return *this; }
    constexpr bool operator==(ZnFlags o) const noexcept { return bits == o.bits; }
    constexpr bool operator!=(ZnFlags o) const noexcept { return bits != o.bits; }

private:
    Int bits = 0;
};

// Lets two values of a flag enumeration combine into a ZnFlags set, as in
// `ZnIODevice::ReadOnly | ZnIODevice::Text`. Use after the enumeration's class.
#define ZN_DECLARE_FLAG_OPERATORS(Enum)                                                                                \
    constexpr ZnFlags<Enum> operator|(Enum a, Enum b) noexcept { return ZnFlags<Enum>(a) | b; }                      \
    constexpr ZnFlags<Enum> operator|(Enum a, ZnFlags<Enum> b) noexcept { return ZnFlags<Enum>(a) | b; }

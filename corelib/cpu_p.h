// The vector instruction sets the library may use on this processor: asked
// once, then lowered by the environment variable ZNTEXT_SIMD (none, sse2,
// ssse3, avx2 or avx512) so that the plain paths can run on any machine.
// ZNTEXT_DISABLE_SSSE3, set to anything, is an older spelling of
// ZNTEXT_SIMD=sse2. Every runtime choice of a vector path asks here.
#pragma once

// Set where the x86 intrinsic headers exist; every file that includes them
// for a target-attributed function guards the include with it.
#if defined(__x86_64__) || defined(__i386__)
#define ZN_CPU_X86 1
#endif

namespace ZnCpu {

// Each level includes the ones below it. Sse2 is the x86-64 baseline, which
// the compiler itself uses; Avx512 means the F and BW subsets.
enum class Level { None, Sse2, Ssse3, Avx2, Avx512 };

// What the processor offers, lowered by the environment; level() asks once.
Level detectLevel() noexcept;

inline Level level() noexcept
{
    static const Level once = detectLevel();
    return once;
}

inline bool has(Level wanted) noexcept
{
    return level() >= wanted;
}

// Avx512 together with the VBMI byte permutes.
bool hasAvx512Vbmi() noexcept;

// The level a setting of ZNTEXT_SIMD leaves of the detected one: never more
// than detected, and unchanged for a null or unknown setting.
Level lowered(Level detected, const char *setting) noexcept;

} // namespace ZnCpu

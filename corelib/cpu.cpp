/*
 * Climbs the x86 instruction sets from SSE2 to AVX-512, stopping at the first one the processor
 * lacks, then lets the environment lower the result. features() keeps the outcome in a
 * function-local static, so changes to the environment after the first call have no effect.
 * detectLevel() and hasAvx512Vbmi() both read that one value and so agree with each other.
 */
#include "corelib/cpu_p.h"

#include <cstdlib>
#include <cstring>

namespace ZnCpu {

namespace {

struct Features {
    Level level = Level::None;
    bool vbmi = false;
};

Features detect() noexcept
{
    Features f;
#if defined(ZN_CPU_X86)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("sse2"))
        return f;
    f.level = Level::Sse2;
    if (!__builtin_cpu_supports("ssse3"))
        return f;
    f.level = Level::Ssse3;
    if (!__builtin_cpu_supports("avx2"))
        return f;
    f.level = Level::Avx2;
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw"))
        return f;
    f.level = Level::Avx512;
    f.vbmi = __builtin_cpu_supports("avx512vbmi");
#endif
    return f;
}

Features features() noexcept
{
    static const Features f = [] {
        Features d = detect();
        d.level = lowered(d.level, std::getenv("ZNTEXT_SIMD"));
        if (std::getenv("ZNTEXT_DISABLE_SSSE3"))
            d.level = lowered(d.level, "sse2");
        // Lowering the level to avx2 or below must switch VBMI off as well, or its code could
        // still be chosen.
        d.vbmi = d.vbmi && d.level == Level::Avx512;
        return d;
    }();
    return f;
}

} // namespace

Level lowered(Level detected, const char *setting) noexcept
{
    if (!setting)
        return detected;
    static constexpr struct {
        const char *name;
        Level level;
    } names[] = {{"none", Level::None},
                 {"sse2", Level::Sse2},
                 {"ssse3", Level::Ssse3},
                 {"avx2", Level::Avx2},
                 {"avx512", Level::Avx512}};
    for (const auto &n : names) {
        // Names match exactly, so "AVX2" counts as unknown; "avx512" on an Avx2 machine leaves
        // Avx2.
        if (std::strcmp(setting, n.name) == 0)
            return n.level < detected ? n.level : detected;
    }
    return detected;
}

Level detectLevel() noexcept
{
    return features().level;
}

bool hasAvx512Vbmi() noexcept
{
    return features().vbmi;
}

} // namespace ZnCpu

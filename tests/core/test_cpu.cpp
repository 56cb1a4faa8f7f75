// The processor-feature module: what ZNTEXT_SIMD leaves of the detected
// level, and that the whole-binary runs with ZNTEXT_SIMD=none (the NoSimd
// CTest entries) really see no vector level.

#include "corelib/cpu_p.h"

#include <gtest/gtest.h>

#include <cstdlib>

using ZnCpu::Level;

TEST(Cpu, SettingOnlyLowersTheDetectedLevel)
{
    // Names match exactly: "NONE", "avx", "none " and the empty string leave Avx2 as it is, just
    // as an unset variable does. A level above the detected one raises nothing, so Ssse3 with
    // "avx512" stays Ssse3.
    const struct {
        Level detected;
        const char *setting;
        Level expected;
    } cases[] = {
        {Level::Avx512, nullptr, Level::Avx512}, {Level::Avx512, "none", Level::None},
        {Level::Avx512, "sse2", Level::Sse2},    {Level::Avx512, "ssse3", Level::Ssse3},
        {Level::Avx512, "avx2", Level::Avx2},    {Level::Avx512, "avx512", Level::Avx512},
        {Level::Ssse3, "avx512", Level::Ssse3},  {Level::None, "avx2", Level::None},
        {Level::Avx2, "", Level::Avx2},          {Level::Avx2, "NONE", Level::Avx2},
        {Level::Avx2, "avx", Level::Avx2},       {Level::Avx2, "none ", Level::Avx2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        EXPECT_EQ(ZnCpu::lowered(c.detected, c.setting), c.expected);
    }
}

TEST(Cpu, LevelRespectsTheEnvironment)
{
    // Starting from Avx512 turns the setting itself into the cap, whatever this processor has.
    Level cap = ZnCpu::lowered(Level::Avx512, std::getenv("ZNTEXT_SIMD"));
    // Presence alone counts here, even with an empty value. Lowering the earlier cap keeps a None
    // from ZNTEXT_SIMD at None.
    if (std::getenv("ZNTEXT_DISABLE_SSSE3"))
        cap = ZnCpu::lowered(cap, "sse2");
    // An upper bound, not equality, since the processor may offer less than the cap.
    EXPECT_LE(ZnCpu::level(), cap);
    EXPECT_EQ(ZnCpu::has(Level::Ssse3), ZnCpu::level() >= Level::Ssse3);
    if (ZnCpu::level() < Level::Avx512) {
        EXPECT_FALSE(ZnCpu::hasAvx512Vbmi());
    }
    if (cap == Level::None) {
        EXPECT_FALSE(ZnCpu::has(Level::Sse2));
    }
}

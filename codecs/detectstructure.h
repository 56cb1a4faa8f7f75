// The structural pass of the content detection: one byte-class machine per
// multi-byte codec, stepped by a 16 x 256 table, and the word test of the
// fast path over plain ASCII. Not installed.
#pragma once

#include <cstdint>
#include <cstring>

enum ZnByteMachineKind {
    ZnMachineUtf8,
    ZnMachineShiftJis,
    ZnMachineEucJp,
    ZnMachineIso2022Jp,
    ZnMachineGb2312,
    ZnMachineGbk,
    ZnMachineGb18030,
    ZnMachineBig5,
    ZnMachineBig5Hkscs,
    ZnMachineEucKr,
    ZnMachineCp949,
    ZnMachineCount
};

// State 0 is "between characters"; the dead state keeps every byte.
struct ZnByteMachine {
    static constexpr std::uint8_t dead = 15;
    std::uint8_t next[16][256];
    // The same, as next state x 256 indexing a flat copy: the tight loop
    // of one machine saves the multiplication on its critical path.
    std::uint16_t scaled[16 * 256];
};

// The machines, built once.
const ZnByteMachine *znByteMachines();

// Whether all eight bytes are printable ASCII (0x20-0x7E): no machine in
// state 0 moves on them, and no UTF-16 unit they make is a surrogate.
inline bool znIsPrintableAsciiWord(const unsigned char *p) noexcept
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const std::uint64_t belowSpace = (w - ones * 0x20) & ~w & highs;                       // a byte < 0x20
    const std::uint64_t del = ((w ^ (ones * 0x7F)) - ones) & ~(w ^ (ones * 0x7F)) & highs; // a byte == 0x7F
    return ((w & highs) | belowSpace | del) == 0;
}

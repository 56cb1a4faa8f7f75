// The byte-class machines of the content detection (see detectstructure.h).
// Each is written as a step function over (state, byte) and turned into a
// table once. They accept what the codec's decoder may accept and a little
// more (unassigned cells); the decoders themselves judge the first bytes
// exactly in the statistical pass.

#include "codecs/detectstructure.h"

namespace {

constexpr int dead = ZnByteMachine::dead;

bool in(unsigned b, unsigned low, unsigned high)
{
    return b >= low && b <= high;
}

int stepUtf8(int s, unsigned b)
{
    switch (s) {
    case 0:
        if (b < 0x80)
            return 0;
        if (in(b, 0xC2, 0xDF))
            return 1;
        if (b == 0xE0)
            return 4;
        if (b == 0xED)
            return 5;
        if (in(b, 0xE1, 0xEF))
            return 2;
        if (b == 0xF0)
            return 6;
        if (in(b, 0xF1, 0xF3))
            return 3;
        return b == 0xF4 ? 7 : dead;
    case 1:
        return in(b, 0x80, 0xBF) ? 0 : dead;
    case 2:
        return in(b, 0x80, 0xBF) ? 1 : dead;
    case 3:
        return in(b, 0x80, 0xBF) ? 2 : dead;
    case 4:
        return in(b, 0xA0, 0xBF) ? 1 : dead; // no overlong three-byte form
    case 5:
        return in(b, 0x80, 0x9F) ? 1 : dead; // no surrogate
    case 6:
        return in(b, 0x90, 0xBF) ? 2 : dead; // no overlong four-byte form
    case 7:
        return in(b, 0x80, 0x8F) ? 2 : dead; // nothing above U+10FFFF
    }
    return dead;
}

int stepShiftJis(int s, unsigned b)
{
    if (s == 0)
        return b < 0x80 || in(b, 0xA1, 0xDF) ? 0 : in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC) ? 1 : dead;
    return in(b, 0x40, 0x7E) || in(b, 0x80, 0xFC) ? 0 : dead;
}

int stepEucJp(int s, unsigned b)
{
    switch (s) {
    case 0:
        return b < 0x80 ? 0 : b == 0x8E ? 1 : b == 0x8F ? 2 : in(b, 0xA1, 0xFE) ? 3 : dead;
    case 1:
        return in(b, 0xA1, 0xDF) ? 0 : dead; // half-width katakana
    case 2:
        return in(b, 0xA1, 0xFE) ? 3 : dead; // JIS X 0212
    case 3:
        return in(b, 0xA1, 0xFE) ? 0 : dead;
    }
    return dead;
}

// 0: a single-byte set; 1-4: inside an escape sequence; 5, 6: the first and
// second byte of a two-byte character.
int stepIso2022Jp(int s, unsigned b)
{
    if (b >= 0x80)
        return dead;
    switch (s) {
    case 0:
        return b == 0x1B ? 1 : 0;
    case 1:
        return b == '(' ? 2 : b == '$' ? 3 : dead;
    case 2:
        return b == 'B' || b == 'J' || b == 'I' ? 0 : dead;
    case 3:
        return b == '@' || b == 'B' ? 5 : b == '(' ? 4 : dead;
    case 4:
        return b == 'D' || b == 'Q' ? 5 : dead;
    case 5:
        return b == 0x1B ? 1 : in(b, 0x21, 0x7E) ? 6 : b < 0x21 ? 5 : dead;
    case 6:
        return in(b, 0x21, 0x7E) ? 5 : dead;
    }
    return dead;
}

int stepGb2312(int s, unsigned b)
{
    if (s == 0)
        return b < 0x80 ? 0 : in(b, 0xA1, 0xFE) ? 1 : dead;
    return in(b, 0xA1, 0xFE) ? 0 : dead;
}

int stepGbk(int s, unsigned b)
{
    if (s == 0)
        return b <= 0x80 ? 0 : b != 0xFF ? 1 : dead;
    return in(b, 0x40, 0x7E) || in(b, 0x80, 0xFE) ? 0 : dead;
}

int stepGb18030(int s, unsigned b)
{
    switch (s) {
    case 0:
        return b < 0x80 ? 0 : in(b, 0x81, 0xFE) ? 1 : dead;
    case 1:
        return in(b, 0x30, 0x39) ? 2 : in(b, 0x40, 0x7E) || in(b, 0x80, 0xFE) ? 0 : dead;
    case 2:
        return in(b, 0x81, 0xFE) ? 3 : dead;
    case 3:
        return in(b, 0x30, 0x39) ? 0 : dead;
    }
    return dead;
}

int stepBig5(int s, unsigned b)
{
    if (s == 0)
        return b < 0x80 ? 0 : in(b, 0x81, 0xFE) ? 1 : dead;
    return in(b, 0x40, 0x7E) || in(b, 0xA1, 0xFE) ? 0 : dead;
}

int stepBig5Hkscs(int s, unsigned b)
{
    if (s == 0)
        return b < 0x80 ? 0 : in(b, 0x87, 0xFE) ? 1 : dead;
    return in(b, 0x40, 0x7E) || in(b, 0xA1, 0xFE) ? 0 : dead;
}

int stepEucKr(int s, unsigned b)
{
    if (s == 0)
        return b < 0x80 ? 0 : in(b, 0xA1, 0xFE) ? 1 : dead;
    return in(b, 0xA1, 0xFE) ? 0 : dead;
}

int stepCp949(int s, unsigned b)
{
    if (s == 0)
        return b < 0x80 ? 0 : in(b, 0x81, 0xFE) ? 1 : dead;
    return in(b, 0x41, 0x5A) || in(b, 0x61, 0x7A) || in(b, 0x81, 0xFE) ? 0 : dead;
}

struct Machines {
    ZnByteMachine m[ZnMachineCount];

    Machines()
    {
        int (*const steps[ZnMachineCount])(int, unsigned) = {stepUtf8,      stepShiftJis, stepEucJp,   stepIso2022Jp,
                                                             stepGb2312,    stepGbk,      stepGb18030, stepBig5,
                                                             stepBig5Hkscs, stepEucKr,    stepCp949};
        for (int k = 0; k < ZnMachineCount; ++k)
            for (int s = 0; s < 16; ++s)
                for (unsigned b = 0; b < 256; ++b)
                    m[k].next[s][b] = std::uint8_t(s == dead ? dead : steps[k](s, b));
        for (int k = 0; k < ZnMachineCount; ++k)
            for (int s = 0; s < 16; ++s)
                for (unsigned b = 0; b < 256; ++b)
                    m[k].scaled[s * 256 + b] = std::uint16_t(m[k].next[s][b] * 256);
    }
};

} // namespace

const ZnByteMachine *znByteMachines()
{
    static const Machines machines;
    return machines.m;
}

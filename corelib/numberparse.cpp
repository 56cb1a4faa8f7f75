// Number parses of UTF-16 text. Covered by tests/core/test_numberparse.cpp.

#include <zntext/core/numberparse.h>

#include "corelib/numbers_p.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// Narrows UTF-16 to the ASCII the parsers read. A unit outside ASCII becomes
// 0x7f, which no parser accepts, so such text fails instead of being
// misread. Texts of up to 64 units stay in the caller's buffer.
class AsciiText {
public:
    explicit AsciiText(ZnStringView text)
    {
        const std::size_t n = std::size_t(text.size() < 0 ? 0 : text.size());
        char *out = small;
        if (n > sizeof small) {
            try {
                big.resize(n);
            } catch (...) {
                failed = true;
                return;
            }
            out = &big[0];
        }
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t u = text.data()[i].unicode();
            out[i] = u < 0x80 ? char(u) : '\x7f';
        }
        chars = std::string_view(out, n);
    }
    std::string_view view() const noexcept { return chars; }
    bool ok() const noexcept { return !failed; }

private:
    char small[64];
    std::string big;
    std::string_view chars;
    bool failed = false;
};

template <typename T> T fail(bool *ok) noexcept
{
    if (ok)
        *ok = false;
    return T(0);
}

} // namespace

long long znParseLongLong(ZnStringView text, bool *ok, int base) noexcept
{
    AsciiText a(text);
    if (!a.ok())
        return fail<long long>(ok);
    return ZnCorePrivate::asciiToInteger(a.view(), base, ok);
}

unsigned long long znParseULongLong(ZnStringView text, bool *ok, int base) noexcept
{
    AsciiText a(text);
    if (!a.ok())
        return fail<unsigned long long>(ok);
    return ZnCorePrivate::asciiToUnsigned(a.view(), base, ok);
}

double znParseDouble(ZnStringView text, bool *ok) noexcept
{
    AsciiText a(text);
    if (!a.ok())
        return fail<double>(ok);
    return ZnCorePrivate::asciiToDouble(a.view(), ok);
}

float znParseFloat(ZnStringView text, bool *ok) noexcept
{
    bool good = false;
    const double d = znParseDouble(text, &good);
    if (!good)
        return fail<float>(ok);
    // Infinities and NaNs pass through; finite values must fit, and a
    // non-zero value must not vanish into 0.
    if (std::isfinite(d)) {
        if (std::fabs(d) > double(std::numeric_limits<float>::max()))
            return fail<float>(ok);
        if (d != 0 && float(d) == 0.0f)
            return fail<float>(ok);
    }
    if (ok)
        *ok = true;
    return float(d);
}

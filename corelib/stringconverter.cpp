// The conversion state record. Covered by tests/core/test_utf.cpp.

#include <zntext/core/stringconverter.h>

void ZnStringConverterBase::State::clear() noexcept
{
    if (clearFn)
        clearFn(this);
    clearFn = nullptr;
    internalState = 0;
    pendingCount = 0;
    invalidCount = 0;
    for (std::uint32_t &w : stateData)
        w = 0;
}

// Look-up of Unicode block names for the schema escape "\p{IsName}".
#pragma once

#include <cstdint>

namespace ZnRegExpPrivate {

struct UnicodeBlock {
    const char *name;    // block name without spaces, e.g. "BasicLatin"
    std::uint32_t start; // inclusive code-point range
    std::uint32_t end;
};

// The block with exactly this name (byte comparison), or null.
const UnicodeBlock *findUnicodeBlock(const char *name) noexcept;
int unicodeBlockCount() noexcept;

} // namespace ZnRegExpPrivate

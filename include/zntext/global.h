// Basic definitions shared by every zntext header: the export macro, the
// size type and the enumerations of the Zn namespace.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(ZNTEXT_BUILDING_LIBRARY)
#define ZN_EXPORT __attribute__((visibility("default")))
#else
#define ZN_EXPORT __attribute__((visibility("default")))
#endif

// Sizes, positions and lengths: signed 64 bits; strings count UTF-16 units.
using ZnSizeType = std::int64_t;

namespace Zn {
enum CaseSensitivity { CaseInsensitive = 0, CaseSensitive = 1 };
// How split operations treat empty parts; combined in ZnFlags<SplitBehaviorFlags>.
enum SplitBehaviorFlags : std::uint32_t {
    KeepEmptyParts = 0,  // deliver empty parts (the default)
    SkipEmptyParts = 0x1 // drop parts of length 0
};
}  // namespace Zn

// Clamping of (position, length) ranges, shared by the substring functions
// of ZnString and ZnByteArray.
#pragma once

#include <zntext/global.h>

namespace ZnCorePrivate {

enum class RangeResult { Null, Whole, Part };

// Clamps [pos, pos + n) to [0, total); n < 0 means "to the end". A position
// past the end gives Null, a range covering everything Whole.
inline RangeResult clampRange(ZnSizeType total, ZnSizeType *pos, ZnSizeType *n) noexcept
{
    if (*pos > total)
        return RangeResult::Null;
    if (*pos < 0) {
        if (*n < 0)
            return RangeResult::Whole;
        *n += *pos;
        *pos = 0;
        if (*n < 0)
            *n = 0;
    }
    if (*n < 0 || *n > total - *pos)
        *n = total - *pos;
    return *pos == 0 && *n == total ? RangeResult::Whole : RangeResult::Part;
}

}  // namespace ZnCorePrivate

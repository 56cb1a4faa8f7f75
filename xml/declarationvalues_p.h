// The values of the XML and text declarations: VersionNum and EncName, both
// of ASCII characters only.
#pragma once

#include <zntext/core.h>

namespace ZnXmlPrivate {

inline bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// VersionNum: "1." and at least one digit.
inline bool isVersionNum(ZnStringView s)
{
    if (s.size() < 3 || s.at(0).unicode() != u'1' || s.at(1).unicode() != u'.')
        return false;
    for (ZnSizeType i = 2; i < s.size(); ++i)
        if (!isAsciiDigit(s.at(i).unicode()))
            return false;
    return true;
}

// EncName: an ASCII letter, then letters, digits, '.', '_' and '-'.
inline bool isEncName(ZnStringView s)
{
    if (s.isEmpty() || !isAsciiLetter(s.at(0).unicode()))
        return false;
    for (ZnSizeType i = 1; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'.' && c != u'_' && c != u'-')
            return false;
    }
    return true;
}

} // namespace ZnXmlPrivate

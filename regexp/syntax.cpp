// Pattern syntaxes: the wildcard rewritings and escaping into the standard
// syntax. Pure functions of their arguments.
// Covered by tests/regexp/syntax_test.cpp.
#include <zntext/regexp.h>

namespace {

bool isSpecial(char16_t c)
{
    switch (c) {
    case '$':
    case '(':
    case ')':
    case '*':
    case '+':
    case '.':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

ZnString wildcardToCanonical(const ZnString &w, bool unixEscapes)
{
    const char16_t *in = w.utf16();
    const ZnSizeType n = w.size();
    std::u16string out;
    out.reserve(std::size_t(n) * 2);
    bool pending = false; // the previous unit was a backslash
    bool closes = false;  // this unit is the "]" that ends a bracket copy
    for (ZnSizeType i = 0; i < n; ++i) {
        const char16_t c = in[i];
        const bool last = i == n - 1;
        switch (c) {
        case '$':
        case '(':
        case ')':
        case '+':
        case '.':
        case '^':
        case '{':
        case '|':
        case '}':
            if (pending)
                out += u"\\\\";
            out += u'\\';
            out += c;
            break;
        case '*':
            out += pending ? u"\\*" : u".*";
            break;
        case '?':
            out += pending ? u"\\?" : u".";
            break;
        case '[':
            if (pending) {
                out += u"\\[";
                break;
            }
            // Bracket copy: the class is kept, with its backslashes escaped.
            out += u'[';
            ++i;
            if (i < n && in[i] == '^') {
                out += u'^';
                ++i;
            }
            if (i < n && in[i] == ']') {
                out += u']';
                ++i;
            }
            while (i < n && in[i] != ']') {
                if (in[i] == '\\')
                    out += u'\\';
                out += in[i];
                ++i;
            }
            // in[i] is the closing "]" (written by the next round) or the end.
            closes = i < n;
            --i;
            pending = false;
            continue;
        case ']':
            // A "]" that closes no bracket is escaped too: the standard
            // syntax rejects a lone "]".
            out += pending || !closes ? u"\\]" : u"]";
            break;
        case '\\':
            if (unixEscapes) {
                if (pending)
                    out += u"\\\\";
                if (last)
                    out += u"\\\\";
            } else {
                out += u"\\\\";
            }
            break;
        default:
            if (pending)
                out += u"\\\\";
            out += c;
            break;
        }
        pending = c == '\\';
        closes = false;
    }
    return ZnString(out.data(), ZnSizeType(out.size()));
}

} // namespace

ZnString ZnRegExp::escape(const ZnString &text)
{
    std::u16string out;
    out.reserve(std::size_t(text.size()) * 2);
    const char16_t *in = text.utf16();
    for (ZnSizeType i = 0; i < text.size(); ++i) {
        if (isSpecial(in[i]))
            out += u'\\';
        out += in[i];
    }
    return ZnString(out.data(), ZnSizeType(out.size()));
}

ZnString zn_regexp_toCanonical(const ZnString &pattern, ZnRegExp::PatternSyntax syntax)
{
    switch (syntax) {
    case ZnRegExp::LiteralSyntax:
        return ZnRegExp::escape(pattern);
    case ZnRegExp::GlobSyntax:
        return wildcardToCanonical(pattern, false);
    case ZnRegExp::UnixGlobSyntax:
        return wildcardToCanonical(pattern, true);
    default:
        return pattern;
    }
}

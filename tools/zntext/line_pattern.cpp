// Covered by tests/tool/run_tool_tests.py (the table compared with GNU grep).

#include "line_pattern.h"

#include <cstring>

namespace ZnTool {

namespace {

bool isWordUnit(ZnChar c)
{
    return c.isLetterOrNumber() || c == ZnChar(u'_');
}

// A basic regular expression (POSIX BRE with the GNU escapes \+ \? \|) in the
// extended form the engine reads.
std::string basicToExtended(const std::string &p)
{
    std::string out;
    bool atStart = true; // where "*" is literal and "^" an anchor
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            const char d = p[++i];
            if (std::strchr("(){}|+?", d)) {
                out += d;
                atStart = d == '(' || d == '|';
            } else if (d == '<' || d == '>') {
                out += "\\b";
            } else {
                out += '\\';
                out += d;
                atStart = false;
            }
        } else if (c == '[') {
            // Copied up to its "]", a backslash inside being itself.
            std::size_t j = i + 1;
            out += '[';
            if (j < p.size() && p[j] == '^')
                out += p[j++];
            if (j < p.size() && p[j] == ']')
                out += p[j++];
            for (; j < p.size() && p[j] != ']'; ++j)
                out += p[j] == '\\' ? std::string("\\\\") : std::string(1, p[j]);
            if (j < p.size())
                out += ']';
            i = j;
            atStart = false;
        } else if (std::strchr("(){}|+?", c)) {
            out += '\\';
            out += c;
            atStart = false;
        } else if (c == '*' && atStart) {
            out += "\\*";
            atStart = false;
        } else if (c == '^') {
            out += atStart ? "^" : "\\^";
        } else if (c == '$') {
            const bool last =
                i + 1 == p.size() || (p[i + 1] == '\\' && i + 2 < p.size() && (p[i + 2] == ')' || p[i + 2] == '|'));
            out += last ? "$" : "\\$";
            atStart = false;
        } else {
            out += c;
            atStart = false;
        }
    }
    return out;
}

// The POSIX bracket classes ([:alpha:] and the others inside [...]) written
// as the ranges and Unicode categories the engine reads, and \< \> as \b;
// *categories tells
// whether a category escape (of the XML Schema syntax) was needed. False
// with the name of a class there is no such thing as.
bool expandBracketClasses(std::string *pattern, bool *categories, std::string *unknown)
{
    static const std::pair<const char *, const char *> classes[] = {
        {"alpha", "\\p{L}"},
        {"upper", "\\p{Lu}"},
        {"lower", "\\p{Ll}"},
        {"digit", "0-9"},
        {"alnum", "\\p{L}\\p{Nd}"},
        {"space", "\\s"},
        {"blank", " \\t"},
        {"punct", "\\p{P}\\p{S}"},
        {"xdigit", "0-9A-Fa-f"},
        {"cntrl", "\\p{Cc}"},
        {"graph", "\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}"},
        {"print", "\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}\\p{Zs}"},
    };
    const std::string &p = *pattern;
    std::string out;
    bool inSet = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            // GNU's word-start and word-end anchors, as word boundaries.
            const bool wordEdge = !inSet && (p[i + 1] == '<' || p[i + 1] == '>');
            out += wordEdge ? std::string("\\b") : p.substr(i, 2);
            ++i;
            continue;
        }
        if (!inSet) {
            out += c;
            if (c == '[') {
                inSet = true;
                if (i + 1 < p.size() && p[i + 1] == '^')
                    out += p[++i];
                if (i + 1 < p.size() && p[i + 1] == ']')
                    out += p[++i];
            }
            continue;
        }
        if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            const std::size_t close = p.find(":]", i + 2);
            if (close != std::string::npos) {
                const std::string name = p.substr(i + 2, close - i - 2);
                const char *expansion = nullptr;
                for (const auto &k : classes)
                    if (name == k.first)
                        expansion = k.second;
                if (!expansion) {
                    *unknown = name;
                    return false;
                }
                out += expansion;
                *categories = *categories || std::strchr(expansion, 'p') != nullptr;
                i = close + 1;
                continue;
            }
        }
        if (c == ']')
            inSet = false;
        out += c;
    }
    *pattern = out;
    return true;
}

// Whether a standard-syntax pattern can match a line feed, or holds an
// anchor or lookahead (which see a run of lines differently from one line).
// Conservative: anything not known to be harmless counts.
bool crossesLines(const ZnString &pattern)
{
    const std::u16string_view p = ZnStringView(pattern).view();
    bool inSet = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char16_t c = p[i];
        if (c == u'\\') {
            if (++i == p.size())
                return true;
            const char16_t d = p[i];
            const bool harmless =
                std::u16string_view(u"dwSbBtrfvae").find(d) != std::u16string_view::npos ||
                (!inSet && d >= u'1' && d <= u'9') ||
                (d < 0x80 && !((d >= u'a' && d <= u'z') || (d >= u'A' && d <= u'Z') || (d >= u'0' && d <= u'9')));
            if (!harmless)
                return true;
            continue;
        }
        if (c < 0x20)
            return true;
        if (inSet) {
            if (c == u']')
                inSet = false;
            else if (c == u'-' && i + 1 < p.size() && p[i + 1] != u']' && p[i - 1] < u'\n')
                return true;
            continue;
        }
        switch (c) {
        case u'.':
        case u'^':
        case u'$':
            return true;
        case u'(':
            if (i + 2 < p.size() && p[i + 1] == u'?' && (p[i + 2] == u'=' || p[i + 2] == u'!'))
                return true;
            break;
        case u'[':
            if (i + 1 < p.size() && p[i + 1] == u'^')
                return true;
            inSet = true;
            if (i + 1 < p.size() && p[i + 1] == u']')
                ++i; // a "]" first is a member
            break;
        default:
            break;
        }
    }
    return false;
}

// The longest run of plain characters that every match of a standard-syntax
// pattern contains: read at the top level only (groups, sets and anything
// repeated end a run), and nothing when there is a top-level alternative.
ZnString requiredRun(const ZnString &pattern)
{
    const std::u16string_view p = ZnStringView(pattern).view();
    std::u16string best, run;
    auto endRun = [&]() {
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char16_t c = p[i];
        const bool quantified =
            i + 1 < p.size() && std::u16string_view(u"*?{").find(p[i + 1]) != std::u16string_view::npos;
        const bool repeated = i + 1 < p.size() && p[i + 1] == u'+';
        if (c == u'|')
            return ZnString();
        if (c == u'\\') {
            if (i + 1 == p.size())
                return ZnString();
            const char16_t d = p[++i];
            const bool plain =
                d < 0x80 && !((d >= u'a' && d <= u'z') || (d >= u'A' && d <= u'Z') || (d >= u'0' && d <= u'9'));
            const bool q = i + 1 < p.size() && std::u16string_view(u"*?{").find(p[i + 1]) != std::u16string_view::npos;
            const bool r = i + 1 < p.size() && p[i + 1] == u'+';
            if (!plain || q) {
                endRun();
                continue;
            }
            run += d;
            if (r)
                endRun();
            continue;
        }
        if (c == u'(' || c == u'[') {
            // Skip the group or set whole.
            int depth = 0;
            bool inSet = false;
            for (; i < p.size(); ++i) {
                if (p[i] == u'\\') {
                    ++i;
                    continue;
                }
                if (inSet) {
                    if (p[i] == u']')
                        inSet = false;
                    if (c == u'[' && !inSet)
                        break;
                    continue;
                }
                if (p[i] == u'[') {
                    inSet = true;
                    if (i + 1 < p.size() && p[i + 1] == u'^')
                        ++i;
                    if (i + 1 < p.size() && p[i + 1] == u']')
                        ++i;
                } else if (p[i] == u'(') {
                    ++depth;
                } else if (p[i] == u')' && --depth == 0) {
                    break;
                }
            }
            endRun();
            continue;
        }
        if (c == u'{') {
            // A bound: its digits are no text.
            while (i + 1 < p.size() && p[i] != u'}')
                ++i;
            endRun();
            continue;
        }
        if (std::u16string_view(u".^$)*+?}]").find(c) != std::u16string_view::npos || quantified) {
            endRun();
            continue;
        }
        run += c;
        if (repeated)
            endRun();
    }
    endRun();
    return ZnString(reinterpret_cast<const ZnChar *>(best.data()), ZnSizeType(best.size()));
}

} // namespace

bool LinePattern::compile(const PatternOptions &options, std::string *error)
{
    none = options.patterns.empty();
    wholeWords = options.wholeWords && !options.wholeLines;
    ZnRegExp::PatternSyntax syntax = ZnRegExp::StandardSyntax;
    ZnString combined;
    safe = true;
    hasRequired = false;
    for (std::size_t i = 0; i < options.patterns.size(); ++i) {
        const std::string &typed = options.patterns[i];
        ZnString p;
        std::string extended;
        switch (options.dialect) {
        case PatternOptions::Extended:
        case PatternOptions::Basic: {
            extended = options.dialect == PatternOptions::Basic ? basicToExtended(typed) : typed;
            bool categories = false;
            std::string unknown;
            if (!expandBracketClasses(&extended, &categories, &unknown)) {
                *error = typed + ": unknown character class [:" + unknown + ":]";
                return false;
            }
            if (categories)
                syntax = ZnRegExp::XmlSchemaSyntax; // a superset of the standard syntax
            p = ZnString::fromUtf8(extended.data(), ZnSizeType(extended.size()));
            break;
        }
        case PatternOptions::Fixed:
            p = ZnRegExp::escape(ZnString::fromUtf8(typed.data(), ZnSizeType(typed.size())));
            break;
        case PatternOptions::Glob:
        case PatternOptions::UnixGlob:
            p = zn_regexp_toCanonical(ZnString::fromUtf8(typed.data(), ZnSizeType(typed.size())),
                                      options.dialect == PatternOptions::Glob ? ZnRegExp::GlobSyntax
                                                                              : ZnRegExp::UnixGlobSyntax);
            break;
        case PatternOptions::XmlSchema:
            p = ZnString::fromUtf8(typed.data(), ZnSizeType(typed.size()));
            syntax = ZnRegExp::XmlSchemaSyntax;
            safe = false; // its categories may hold the line feed
            break;
        }
        // Each pattern on its own first, so that an error names the one at fault.
        const ZnRegExp alone(p, Zn::CaseSensitive, syntax);
        if (!alone.isValid()) {
            *error = typed + ": " + alone.errorString().toStdString();
            return false;
        }
        if (crossesLines(p))
            safe = false;
        if (options.patterns.size() == 1) {
            const ZnString run = requiredRun(p);
            // A plain string alone is what the engine's own search finds best.
            if (!run.isEmpty() && !(safe && ZnRegExp::escape(run) == p)) {
                required = ZnStringMatcher(run, options.ignoreCase ? Zn::CaseInsensitive : Zn::CaseSensitive);
                hasRequired = true;
            }
        }
        if (options.patterns.size() > 1) {
            if (i)
                combined += ZnString("|");
            combined += ZnString("(?:") + p + ZnString(")");
        } else {
            combined = p;
        }
    }
    if (options.wholeLines) {
        combined = ZnString("^(?:") + combined + ZnString(")$");
        safe = false;
    } else if (wholeWords) {
        // The longest match not followed by a word character; the start is
        // checked in find(). A feed is no word character, so this holds over
        // runs of lines too.
        combined = ZnString("(?:") + combined + ZnString(")(?!\\w)");
    }
    rx = ZnRegExp(combined, options.ignoreCase ? Zn::CaseInsensitive : Zn::CaseSensitive, syntax);
    if (!rx.isValid()) {
        *error = rx.errorString().toStdString();
        return false;
    }
    return true;
}

int LinePattern::find(const ZnString &subject, int from, int *length) const
{
    if (none)
        return -1;
    while (from <= subject.size()) {
        const int at = rx.indexIn(subject, from);
        if (at < 0) {
            if (rx.matchError() != ZnRegExp::NoMatchError && failure == ZnRegExp::NoMatchError)
                failure = rx.matchError();
            return -1;
        }
        if (!wholeWords || at == 0 || !isWordUnit(subject.at(at - 1))) {
            *length = rx.matchedLength();
            return at;
        }
        from = at + 1;
    }
    return -1;
}

std::string LinePattern::takeFailure() const
{
    const ZnRegExp::MatchError f = failure;
    failure = ZnRegExp::NoMatchError;
    switch (f) {
    case ZnRegExp::NoMatchError:
        return std::string();
    case ZnRegExp::SubjectTooLong:
        return "a line too long for the regular-expression engine was not searched";
    default:
        return "the pattern's back references needed more work than the engine allows; a search was cut short";
    }
}

} // namespace ZnTool

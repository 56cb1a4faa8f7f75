// ZnRegExp in the core layer's frameworks: data stream, debug stream and
// the meta-type registry (name "ZnRegExp", registered on first use).
// Covered by tests/regexp/convenience_test.cpp.
#include <zntext/regexp.h>

ZnDataStream &operator<<(ZnDataStream &out, const ZnRegExp &regExp)
{
    out << regExp.pattern() << std::int8_t(regExp.caseSensitivity()) << std::int8_t(regExp.patternSyntax())
        << std::int8_t(regExp.isMinimal() ? 1 : 0);
    return out;
}

ZnDataStream &operator>>(ZnDataStream &in, ZnRegExp &regExp)
{
    ZnString pattern;
    std::uint8_t cs = 0, syntax = 0, minimal = 0;
    in >> pattern >> cs >> syntax >> minimal;
    if (in.status() != ZnDataStream::Ok)
        return in;
    // Only the values a writer produces: anything else is damage.
    if (cs > 1 || syntax > ZnRegExp::XmlSchemaSyntax || minimal > 1) {
        in.setStatus(ZnDataStream::ReadCorruptData);
        return in;
    }
    ZnRegExp read(pattern, cs != 0 ? Zn::CaseSensitive : Zn::CaseInsensitive, ZnRegExp::PatternSyntax(syntax));
    read.setMinimal(minimal != 0);
    regExp = read;
    return in;
}

ZnDebug operator<<(ZnDebug debug, const ZnRegExp &regExp)
{
    ZnDebugStateSaver saver(debug);
    debug.nospace() << "ZnRegExp(patternSyntax=" << int(regExp.patternSyntax()) << ", pattern='" << regExp.pattern()
                    << "')";
    return debug;
}

ZnRegExp::operator ZnVariant() const
{
    return ZnVariant::fromValue(*this);
}

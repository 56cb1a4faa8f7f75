// References and entities: character references, the predefined entities,
// internal, external and unparsed general entities, parameter entities, the
// entity text stack and its depth limit, entity boundaries, the expansion
// size check and the removal of text declarations.
// Covered by tests/xml/test_dtd.cpp and tests/xml/test_reader.cpp.

#include "xml/declarationvalues_p.h"
#include "xml/readerstate_p.h"

#include <algorithm>

using namespace ZnXmlPrivate;

namespace {

constexpr std::int8_t Err = -1;

// Entity text pushed in one parse may not exceed both this many characters
// and ExpansionFactor times the characters read from the source: the
// declaration size check leaves the last entity of a document type
// declaration unmeasured, so without a bound of its own a small document
// could make the reader expand without end.
constexpr ZnSizeType ExpansionThreshold = ZnSizeType(1) << 22;
constexpr ZnSizeType ExpansionFactor = 100;

// Strict mode: texts on the entity text stack when a parameter entity is
// referenced in the document type declaration.
constexpr std::size_t MaxParameterNesting = 256;

// Characters of external entity text read through a resolver's source.
constexpr ZnSizeType ExternalEntityLimit = ZnSizeType(1) << 28;

ZnString referenceAsWritten(ZnStringView name)
{
    ZnString r;
    r.reserve(name.size() + 2);
    r.append(ZnChar(u'&'));
    r.append(name);
    r.append(ZnChar(u';'));
    return r;
}

// A text declaration read from its candidate: the text up to the first
// "?>" with each run of whitespace reduced to one space, so that every
// optional or required whitespace is at most one ' '. The grammar has one
// way through at each step, so one pass decides it, whatever its length.
struct TextDeclaration {
    bool matched = false;
    ZnStringView version;  // the value without its quotes
    ZnStringView encoding; // the value without its quotes
};

class TextDeclarationCursor {
public:
    explicit TextDeclarationCursor(ZnStringView text) : text(text) {}

    bool atEnd() const { return pos == text.size(); }
    bool startsWith(ZnStringView s) const { return text.mid(pos).startsWith(s); }

    bool skip(ZnStringView literal)
    {
        if (!startsWith(literal))
            return false;
        pos += literal.size();
        return true;
    }

    void skipSpace() { skip(ZnStringView(u" ")); }

    // name, optional space, '=', optional space and a quoted value that
    // passes isValue (which refuses both quotes).
    bool attribute(ZnStringView name, bool (*isValue)(ZnStringView), ZnStringView *value)
    {
        if (!skip(name))
            return false;
        skipSpace();
        if (!skip(ZnStringView(u"=")))
            return false;
        skipSpace();
        if (atEnd())
            return false;
        const char16_t quote = text.at(pos).unicode();
        if (quote != u'\'' && quote != u'"')
            return false;
        const ZnSizeType start = ++pos;
        while (pos < text.size() && text.at(pos).unicode() != quote)
            ++pos;
        if (atEnd() || !isValue(text.mid(start, pos - start)))
            return false;
        *value = text.mid(start, pos - start);
        ++pos;
        return true;
    }

private:
    ZnStringView text;
    ZnSizeType pos = 0;
};

// Outside strict mode a version is any run of name characters of ASCII.
bool isLooseVersion(ZnStringView s)
{
    for (ZnSizeType i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'_' && c != u'.' && c != u':' && c != u'-')
            return false;
    }
    return !s.isEmpty();
}

// Strict mode: "<?xml", optionally " version" Eq VersionNum, then the
// required " encoding" Eq EncName, an optional space and "?>". No
// standalone declaration.
TextDeclaration readStrictTextDeclaration(ZnStringView candidate)
{
    TextDeclaration d;
    TextDeclarationCursor at(candidate);
    if (!at.skip(ZnStringView(u"<?xml ")))
        return d;
    if (at.startsWith(ZnStringView(u"version")) &&
        (!at.attribute(ZnStringView(u"version"), isVersionNum, &d.version) || !at.skip(ZnStringView(u" "))))
        return d;
    if (!at.attribute(ZnStringView(u"encoding"), isEncName, &d.encoding))
        return d;
    at.skipSpace();
    d.matched = at.skip(ZnStringView(u"?>")) && at.atEnd();
    return d;
}

// Otherwise: "<?xml ", an optional version, an optional space, an optional
// encoding, an optional space and "?>".
TextDeclaration readTextDeclaration(ZnStringView candidate)
{
    TextDeclaration d;
    TextDeclarationCursor at(candidate);
    if (!at.skip(ZnStringView(u"<?xml ")))
        return d;
    if (at.startsWith(ZnStringView(u"version")) && !at.attribute(ZnStringView(u"version"), isLooseVersion, &d.version))
        return d;
    at.skipSpace();
    if (at.startsWith(ZnStringView(u"encoding")) && !at.attribute(ZnStringView(u"encoding"), isEncName, &d.encoding))
        return d;
    at.skipSpace();
    d.matched = at.skip(ZnStringView(u"?>")) && at.atEnd();
    return d;
}

} // namespace

// ---- character and general entity references -----------------------------------------------

bool ZnXmlSimpleReaderState::parseReference()
{
    enum : std::int8_t { Start, Amp, CharRef, Decimal, HexStart, Hex, Name, DecimalDone, HexDone, NameDone };
    enum { InAmp, InSemicolon, InHash, InX, InDigit, InHexLetter, InOther };
    static constexpr std::int8_t table[7][7] = {
        /* Start    */ {Amp, Err, Err, Err, Err, Err, Err},
        /* Amp      */ {Err, Err, CharRef, Name, Name, Name, Name},
        /* CharRef  */ {Err, Err, Err, HexStart, Decimal, Err, Err},
        /* Decimal  */ {Err, DecimalDone, Err, Err, Decimal, Err, Err},
        /* HexStart */ {Err, Err, Err, Err, Hex, Hex, Err},
        /* Hex      */ {Err, HexDone, Err, Err, Hex, Hex, Err},
        /* Name     */ {Err, NameDone, Err, Err, Err, Err, Err},
    };
    int state;
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnReference, state);
    } else {
        referenceGaveText = false;
        state = Start;
    }
    for (;;) {
        if (state >= DecimalDone)
            return true;
        if (atEnd())
            return suspendAtEnd(FnReference, state);
        const char16_t c = cur;
        int input;
        if (c == u'&')
            input = InAmp;
        else if (c == u';')
            input = InSemicolon;
        else if (c == u'#')
            input = InHash;
        else if (c == u'x')
            input = InX;
        else if (c >= u'0' && c <= u'9')
            input = InDigit;
        else if ((c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'))
            input = InHexLetter;
        else
            input = InOther;
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("error occurred while parsing reference");
        case Amp:
            referenceBuffer.clear();
            advance();
            break;
        case CharRef:
        case HexStart:
            advance();
            break;
        case Decimal:
        case Hex:
            referenceBuffer.append(c);
            advance();
            break;
        case Name:
            nameIntoReference = true;
            if (!parseName())
                return recordSuspension(FnReference, state);
            break;
        case DecimalDone:
        case HexDone: {
            const unsigned base = state == DecimalDone ? 10 : 16;
            std::uint64_t n = 0;
            for (ZnChar dc : referenceBuffer.view()) {
                const char16_t d = dc.unicode();
                const unsigned v = d <= u'9' ? unsigned(d - u'0') : unsigned((d | 0x20) - u'a' + 10);
                n = n * base + v;
                if (n > 0xffffffffu)
                    return reportError(strict ? "invalid character reference"
                                              : "error occurred while parsing reference");
            }
            if (strict && !isDocumentChar(std::uint32_t(n)))
                return reportError("invalid character reference");
            // Numbers past the last code point name no character: refused
            // rather than turned into ill-formed UTF-16.
            if (n > 0x10ffff)
                return reportError("error occurred while parsing reference");
            if (n < 0x10000) {
                textBuffer.append(char16_t(n));
            } else {
                textBuffer.append(char16_t(0xd800 + ((n - 0x10000) >> 10)));
                textBuffer.append(char16_t(0xdc00 + (n & 0x3ff)));
            }
            referenceGaveText = true;
            advance();
            break;
        }
        case NameDone:
            if (!resolveReference())
                return false;
            advance();
            break;
        default:
            break;
        }
    }
}

bool ZnXmlSimpleReaderState::resolveReference()
{
    const ZnString n = referenceBuffer.value();
    const ZnStringView v(n);
    const bool inEntityValue = referenceContext == ReferenceContext::EntityValue;
    char16_t predefined = 0;
    if (v == ZnStringView(u"amp"))
        predefined = u'&';
    else if (v == ZnStringView(u"lt"))
        predefined = u'<';
    else if (v == ZnStringView(u"gt"))
        predefined = u'>';
    else if (v == ZnStringView(u"apos"))
        predefined = u'\'';
    else if (v == ZnStringView(u"quot"))
        predefined = u'"';
    if (predefined) {
        if (inEntityValue)
            textBuffer.append(ZnStringView(referenceAsWritten(v)));
        else
            textBuffer.append(predefined);
        referenceGaveText = true;
        return true;
    }
    // Strict mode numbers each text pushed here, so that markup can be
    // checked to begin and end in the same one.
    auto push = [&](const ZnString &text, bool inLiteral, bool external) {
        if (!pushEntityText(text, n, inLiteral, false, external))
            return false;
        entityTextStack.back().instance = ++entityInstances;
        return true;
    };
    if (strict && !inEntityValue && declaredStandalone == Standalone::Yes && entitiesDeclaredOutside.contains(n) &&
        !checkUndeclaredReference(n))
        return false;
    if (const ZnString *value = internalGeneralEntities.find(n)) {
        if (inEntityValue) {
            textBuffer.append(ZnStringView(referenceAsWritten(v)));
            referenceGaveText = true;
            return true;
        }
        referenceGaveText = false;
        const ZnString text = *value;
        const bool inAttributeValue = referenceContext == ReferenceContext::AttributeValue;
        if (strict && inAttributeValue) {
            // Every '&' of an attribute value starts a reference, and
            // references follow one another, so the text's own references
            // all end in it when its last one does.
            const ZnStringView t(text);
            const ZnSizeType amp = t.lastIndexOf(ZnChar(u'&'));
            if (amp >= 0 && t.indexOf(ZnChar(u';'), amp) < 0)
                return reportError("markup crosses an entity boundary");
        }
        return push(text, inAttributeValue, false);
    }
    if (const ExternalEntity *external = externalGeneralEntities.find(n)) {
        if (!external->notation.isNull()) {
            referenceGaveText = false;
            return reportError("unparsed entity reference in wrong context");
        }
        if (inEntityValue) {
            textBuffer.append(ZnStringView(referenceAsWritten(v)));
            referenceGaveText = true;
            return true;
        }
        if (referenceContext == ReferenceContext::AttributeValue)
            return reportError("external parsed general entity reference not allowed in attribute value");
        referenceGaveText = false;
        const ExternalEntity e = *external;
        ZnString text;
        bool stopped = false;
        if (loadExternalEntity(e.publicId, e.systemId, &text, &stopped))
            return push(text, false, true);
        if (stopped)
            return false;
        if (contentHnd && !contentHnd->skippedEntity(n))
            return handlerStop(contentHnd);
        return true;
    }
    if (inEntityValue) {
        textBuffer.append(ZnStringView(referenceAsWritten(v)));
        referenceGaveText = true;
        return true;
    }
    if (strict && !checkUndeclaredReference(n))
        return false;
    referenceGaveText = false;
    if (referenceContext == ReferenceContext::Content && textPending) {
        if (!flushText())
            return false;
        textBuffer.clear();
        textPending = false;
    }
    if (contentHnd && !contentHnd->skippedEntity(n))
        return handlerStop(contentHnd);
    return true;
}

// A general entity reference that names no entity, or, in a standalone
// document, one declared within parameter-entity or external text. Such a
// reference must be refused in a document without a document type
// declaration, in one whose only subset is internal and holds no
// parameter-entity reference, and in a standalone one, unless the reference
// itself stands within the external subset or a parameter entity's text;
// elsewhere the declaration may be where the reader does not look, and the
// reference is skipped (that a declaration precedes a reference in a default
// value is then a matter of validity).
bool ZnXmlSimpleReaderState::checkUndeclaredReference(const ZnString &name)
{
    const bool inDefaultValue = referenceContext == ReferenceContext::AttributeValue && levels.empty();
    const bool exempt = inDefaultValue && (withinParameterText() || withinExternalText());
    const bool mustBeDeclared =
        declaredStandalone == Standalone::Yes || (!externalSubsetNamed && !parameterReferenceSeen);
    return !(mustBeDeclared && !exempt) || reportError("undeclared entity");
}

// ---- parameter entity references ---------------------------------------------------------------

bool ZnXmlSimpleReaderState::parsePEReference()
{
    enum : std::int8_t { Start, Percent, Name, NameDone, Done };
    enum { InSemicolon, InPercent, InOther };
    static constexpr std::int8_t table[4][3] = {
        /* Start    */ {Err, Percent, Err},
        /* Percent  */ {Err, Err, Name},
        /* Name     */ {Done, Err, Err},
        /* NameDone */ {Done, Err, Err},
    };
    int state;
    auto post = [&]() -> bool {
        if (state != Name)
            return true;
        state = NameDone;
        return resolvePEReference();
    };
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnPEReference, state);
        if (!post())
            return false;
    } else {
        state = Start;
    }
    for (;;) {
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnPEReference, state);
        const int input = cur == u';' ? InSemicolon : (cur == u'%' ? InPercent : InOther);
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("letter is expected");
        case Percent:
        case Done:
            advance();
            break;
        case Name:
        case NameDone:
            state = Name;
            nameIntoReference = true;
            if (!parseName())
                return recordSuspension(FnPEReference, state);
            break;
        default:
            break;
        }
        if (!post())
            return false;
    }
}

bool ZnXmlSimpleReaderState::resolvePEReference()
{
    const ZnString n = referenceBuffer.value();
    ZnString text;
    bool haveText = false, external = false;
    if (const ZnString *value = internalParameterEntities.find(n)) {
        text = *value;
        haveText = true;
    } else if (entityRes) {
        if (const ExternalParameterEntity *e = externalParameterEntities.find(n)) {
            const ExternalParameterEntity copy = *e;
            bool stopped = false;
            haveText = external = loadExternalEntity(copy.publicId, copy.systemId, &text, &stopped);
            if (stopped)
                return false;
        }
    }
    if (!haveText) {
        // It may have declared other defaults: the later ones are not taken.
        if (declaredStandalone != Standalone::Yes)
            attlistsIgnored = true;
        if (contentHnd && !contentHnd->skippedEntity(ZnString(u"%") + n))
            return handlerStop(contentHnd);
        return true;
    }
    if (strict) {
        // The stack is looked through for each reference: its depth is bounded.
        if (entityTextStack.size() >= MaxParameterNesting)
            return reportError("parameter entities nested too deeply");
        for (const EntityText &e : entityTextStack)
            if (e.parameter && e.name == n)
                return reportError("recursive entities");
    }
    if (peReferenceContext == PEReferenceContext::EntityValue) {
        if (!strict)
            return pushEntityText(text, n, true, true, external);
        // The quotes of the text are characters of the value, as character
        // references make them.
        ZnString t = text;
        t.replace(ZnStringView(u"\""), ZnStringView(u"&#34;"));
        t.replace(ZnStringView(u"'"), ZnStringView(u"&#39;"));
        return pushEntityText(t, n, false, true, external);
    }
    if (strict && peReferenceContext == PEReferenceContext::DTD) {
        // Between declarations the text holds whole declarations: it ends
        // with an end marker, where parseSubsetDecls stops and a declaration
        // still open fails.
        declSepPending = true;
        ZnString t = ZnString(u" ") + text;
        t.append(ZnChar(u' '));
        t.append(ZnChar(ZnXmlInputSource::EndOfDocument));
        return pushEntityText(t, n, false, true, external);
    }
    return pushEntityText(ZnString(u" ") + text + ZnString(u" "), n, false, true, external);
}

bool ZnXmlSimpleReaderState::expandPEReferenceInMarkup()
{
    if (!withinExternalText())
        return reportError("parameter entity reference in a markup declaration of the internal subset");
    const PEReferenceContext context = peReferenceContext;
    peReferenceContext = PEReferenceContext::Declaration;
    const std::size_t frames = resumeStack.size();
    const bool ok = parsePEReference();
    peReferenceContext = context;
    if (ok || failed)
        return ok;
    // External text never runs dry; a U+FFFE in it reads as the end of data.
    resumeStack.resize(frames);
    return reportError("unexpected end of file");
}

// ---- the entity text stack ------------------------------------------------------------------------

bool ZnXmlSimpleReaderState::withinParameterText() const noexcept
{
    for (const EntityText &e : entityTextStack)
        if (e.parameter)
            return true;
    return false;
}

bool ZnXmlSimpleReaderState::withinExternalText() const noexcept
{
    for (const EntityText &e : entityTextStack)
        if (e.external)
            return true;
    return false;
}

bool ZnXmlSimpleReaderState::pushEntityText(const ZnString &text, const ZnString &name, bool inLiteral, bool parameter,
                                            bool external)
{
    ZnString t = text;
    if (inLiteral) {
        t.replace(ZnStringView(u"\""), ZnStringView(u"&quot;"));
        t.replace(ZnStringView(u"'"), ZnStringView(u"&apos;"));
    }
    entityTextStack.push_back(EntityText{name, t, 0, parameter, external});
    inEnd = inPtr; // characters now come from the entity text
    ZnSizeType m = std::max(internalGeneralEntities.size(), internalParameterEntities.size()) + 1;
    if (strict) // the external subset and external parameter entities stand on the stack too
        m += externalParameterEntities.size() + 1;
    if (ZnSizeType(entityTextStack.size()) > m)
        return reportError("recursive entities");
    expandedCharacters += t.size();
    if (expandedCharacters > ExpansionThreshold && expandedCharacters > ExpansionFactor * sourceCharacters)
        return reportError("entity references expand to too much text");
    if (reportEntityBoundaries && lexicalHnd && !lexicalHnd->startEntity(name))
        return handlerStop(lexicalHnd);
    return true;
}

bool ZnXmlSimpleReaderState::closeFinishedEntities()
{
    while (!entityTextStack.empty() && entityTextStack.back().position >= entityTextStack.back().text.size()) {
        if (contentHnd && !charactersIsDefault) {
            const ZnString &t = textBuffer.value();
            bool report = true;
            if (!reportWhitespaceText) {
                report = false;
                for (ZnChar c : ZnStringView(t))
                    if (!c.isSpace()) {
                        report = true;
                        break;
                    }
            }
            if (report && !contentHnd->characters(t))
                return handlerStop(contentHnd);
        }
        textBuffer.clear();
        const ZnString name = entityTextStack.back().name;
        if (lexicalHnd && !lexicalHnd->endEntity(name))
            return handlerStop(lexicalHnd);
        entityTextStack.pop_back();
    }
    return true;
}

bool ZnXmlSimpleReaderState::isEntityDeclared(const ZnString &name) const
{
    return internalGeneralEntities.contains(name) || externalGeneralEntities.contains(name) ||
           internalParameterEntities.contains(name) || externalParameterEntities.contains(name);
}

bool ZnXmlSimpleReaderState::entityAlreadyDeclared(const ZnString &name, bool parameter) const
{
    if (!strict)
        return isEntityDeclared(name);
    if (parameter)
        return internalParameterEntities.contains(name) || externalParameterEntities.contains(name);
    return internalGeneralEntities.contains(name) || externalGeneralEntities.contains(name);
}

// ---- external entities ------------------------------------------------------------------------------

bool ZnXmlSimpleReaderState::loadExternalEntity(const ZnString &publicId, const ZnString &systemId, ZnString *text,
                                                bool *stopped)
{
    *stopped = false;
    if (!entityRes)
        return false;
    ZnXmlInputSource *result = nullptr;
    if (!entityRes->resolveEntity(publicId, systemId, result)) {
        delete result;
        *stopped = true;
        handlerStop(entityRes);
        return false;
    }
    if (!result)
        return false;
    // Each delivered block is appended once; the loop ends when a fetch
    // leaves the text as it was (the same shared string) or brings nothing.
    ZnString all(u"", 0);
    ZnString d = result->data();
    bool undecodable = false; // bytes the decoder could not map, for strict mode
    while (!d.isEmpty() && all.size() < ExternalEntityLimit) {
        all.append(d);
        undecodable = undecodable || result->d->invalidFrom >= 0 ||
                      (replacesOnlyWithFffd(result->d->decoder) && d.contains(ZnChar(char16_t(0xfffd))));
        result->fetchData();
        ZnString next = result->data();
        if (next.isSharedWith(d))
            break;
        d = next;
    }
    // What the source still holds: a text of fewer than four bytes, or an
    // unfinished character at its end.
    if (all.size() < ExternalEntityLimit && result->finishTruncatedCharacter()) {
        all.append(result->d->text);
        undecodable = undecodable || result->d->invalidFrom >= 0;
    }
    delete result;
    if (strict) {
        // The entity's text is checked as a whole; the locator shows the reference.
        const char16_t *const units = all.utf16();
        const char16_t *const end = units + all.size();
        const char16_t *const bad = scanInvalidChars(units, end);
        if (undecodable || bad < end || (bad > units && isHighSurrogate(bad[-1]))) {
            *stopped = true;
            reportError("invalid character");
            return false;
        }
    }
    if (conforming) {
        bool crPending = false;
        normaliseLineEnds(all, 0, &crPending);
    }
    ZnString message;
    if (!stripTextDeclaration(all, &message)) {
        *stopped = true;
        reportError(message);
        return false;
    }
    *text = all;
    return true;
}

bool ZnXmlSimpleReaderState::stripTextDeclaration(ZnString &text, ZnString *message) const
{
    if (!text.startsWith(ZnStringView(u"<?xml")))
        return true;
    // In strict mode "<?xml" and whitespace can only start a text
    // declaration ("<?xml-stylesheet" and the like are instructions).
    bool required = false;
    if (strict && text.size() > 5) {
        const char16_t c = ZnStringView(text).at(5).unicode();
        required = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    }
    const auto refuse = [&](const char *reason) {
        if (!required)
            return true;
        *message = ZnString(ZnLatin1String(reason));
        return false;
    };
    // No character of the declaration's form is '?' or '>', so a
    // declaration ends at the first "?>", and it is read from the text up
    // to it with each run of whitespace reduced to one space. A candidate
    // still longer than MaxDeclaration is not the text declaration of any
    // real entity and is left in the text, where the instruction it starts
    // is refused (strict mode refuses it here).
    constexpr ZnSizeType MaxDeclaration = 1024;
    const char *const malformed = "error in the text declaration of an external entity";
    const ZnStringView all(text);
    const ZnSizeType close = all.indexOf(ZnStringView(u"?>"));
    if (close < 0)
        return refuse(malformed);
    ZnString candidate;
    bool inSpace = false;
    for (ZnSizeType i = 0; i < close + 2; ++i) {
        const char16_t c = all.at(i).unicode();
        const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
        if (space && inSpace)
            continue;
        inSpace = space;
        candidate.append(ZnChar(space ? u' ' : c));
        if (candidate.size() > MaxDeclaration)
            return refuse(malformed);
    }
    const TextDeclaration declaration =
        required ? readStrictTextDeclaration(candidate) : readTextDeclaration(candidate);
    if (!declaration.matched)
        return refuse(malformed);
    if (required) {
        // This reader reads XML 1.0, so an entity written as XML 1.1 is refused.
        if (declaration.version == ZnStringView(u"1.1"))
            return refuse("external entity of version 1.1 not supported");
        if (!ZnTextCodec::codecForName(ZnString(declaration.encoding).toLatin1()))
            return refuse("unknown encoding");
    }
    text.remove(0, close + 2);
    return true;
}

// ---- the expansion size check ---------------------------------------------------------------------------

bool ZnXmlSimpleReaderState::checkEntityExpansion(ZnString *message)
{
    constexpr long long Limit = 4096;
    // Step 1: measure each entity declared since the last check, once,
    // counting its references to the declared ones ("&N;" as written in its
    // text; removing them joins no new reference). The work is the new text
    // and its references, never the entities measured before.
    std::sort(unmeasuredEntities.begin(), unmeasuredEntities.end());
    std::vector<ZnString> measured;
    for (const ZnString &e : unmeasuredEntities) {
        if (strippedLengths.contains(e) || !internalGeneralEntities.contains(e))
            continue;
        const ZnString v = internalGeneralEntities.value(e);
        const ZnStringView sv(v);
        ZnSizeType stripped = sv.size();
        for (ZnSizeType i = 0; i < sv.size();) {
            if (sv.at(i) != ZnChar(u'&')) {
                ++i;
                continue;
            }
            ZnSizeType j = i + 1;
            while (j < sv.size() && sv.at(j) != ZnChar(u';') && sv.at(j) != ZnChar(u'&'))
                ++j;
            if (j < sv.size() && sv.at(j) == ZnChar(u';')) {
                const ZnString name(sv.mid(i + 1, j - i - 1));
                if (internalGeneralEntities.contains(name)) {
                    referenceCounts[e][name] += 1;
                    stripped -= j + 1 - i;
                }
                i = j + 1;
            } else {
                i = j;
            }
        }
        strippedLengths.insert(e, int(std::min<ZnSizeType>(stripped, 0x7fffffff)));
        measured.push_back(e);
    }
    unmeasuredEntities.clear();
    // Step 2: expand each entity measured now that refers to others, once.
    for (const ZnString &e : measured) {
        const ZnHash<ZnString, int> *refs = referenceCounts.find(e);
        if (!refs || expandedLengths.contains(e))
            continue;
        long long total = strippedLengths.value(e, 0);
        for (const auto &ref : *refs) {
            const long long c = ref.second;
            total += c * expandedLengths.value(ref.first, 0) + c * strippedLengths.value(ref.first, 0);
            // Detect and prevent integer overflow
            if (total > (1LL << 50))
                total = 1LL << 50;
        }
        expandedLengths.insert(e, total);
        if (total > Limit) {
            *message = ZnString(u"The XML entity \"") + e +
                       ZnString(u"\" expands to a string that is too large to process (") + ZnString::number(total) +
                       ZnString(u" characters > ") + ZnString::number(int(Limit)) + ZnString(u").");
            return true;
        }
    }
    return false;
}

// ZnXmlSimpleReader: features, handlers, the driver, the resumable-parse
// machinery, character reading with line and column counting, and error
// reporting. Covered by tests/xml/test_reader.cpp, tests/xml/test_incremental.cpp and
// tests/xml/test_fastpaths.cpp.

#include "xml/readerstate_p.h"
#include "xml/vtable_p.h"

#include <algorithm>

using namespace ZnXmlPrivate;

namespace {

const char16_t NamespacesFeature[] = u"http://xml.org/sax/features/namespaces";
const char16_t NamespacePrefixesFeature[] = u"http://xml.org/sax/features/namespace-prefixes";
const char16_t WhitespaceFeatureOld[] = u"http://zntext.org/xml/features/report-whitespace-only-CharData";
const char16_t WhitespaceFeatureNew[] = u"http://zntext.io/xml/features/report-whitespace-only-CharData";
const char16_t EntityFeatureOld[] = u"http://zntext.org/xml/features/report-start-end-entity";
const char16_t EntityFeatureNew[] = u"http://zntext.io/xml/features/report-start-end-entity";
const char16_t StrictFeatureOld[] = u"http://zntext.org/xml/features/strict-well-formedness";
const char16_t StrictFeatureNew[] = u"http://zntext.io/xml/features/strict-well-formedness";
const char16_t ConformingFeatureOld[] = u"http://zntext.org/xml/features/conforming";
const char16_t ConformingFeatureNew[] = u"http://zntext.io/xml/features/conforming";

bool *featureField(ZnXmlSimpleReaderState *d, const ZnString &name)
{
    const ZnStringView n(name);
    if (n == ZnStringView(NamespacesFeature))
        return &d->processNamespaces;
    if (n == ZnStringView(NamespacePrefixesFeature))
        return &d->reportNamespaceAttributes;
    if (n == ZnStringView(WhitespaceFeatureOld) || n == ZnStringView(WhitespaceFeatureNew))
        return &d->reportWhitespaceText;
    if (n == ZnStringView(EntityFeatureOld) || n == ZnStringView(EntityFeatureNew))
        return &d->reportEntityBoundaries;
    if (n == ZnStringView(StrictFeatureOld) || n == ZnStringView(StrictFeatureNew))
        return &d->strict;
    if (n == ZnStringView(ConformingFeatureOld) || n == ZnStringView(ConformingFeatureNew))
        return &d->conforming;
    return nullptr;
}

void warnUnknownFeature(const ZnString &name)
{
    ZnMessageLogger(nullptr, 0, nullptr, "default")
        .warning(ZnString(ZnLatin1String("Unknown feature ")) + ZnString::fromLatin1(name.toLatin1()));
}

} // namespace

// ---- helpers shared by the parse functions ----------------------------------------

bool ZnXmlPrivate::isDefaultCharacters(const ZnXmlContentHandler *handler)
{
    static const ZnXmlDefaultHandler reference;
    return handler && sameVirtual<ZnXmlContentHandler>(handler, &reference, &ZnXmlContentHandler::characters);
}

bool ZnXmlPrivate::isInPlaceSource(const ZnXmlInputSource *source)
{
    static const ZnXmlInputSource reference;
    return source && sameVirtual<ZnXmlInputSource>(source, &reference, &ZnXmlInputSource::next);
}

void CharBuffer::adopt(ZnSizeType n)
{
    // Detect and prevent integer overflow
    if (n > (ZnSizeType(1) << 40))
        std::abort();
    ZnString fresh;
    fresh.reserve(n);
    char16_t *units = const_cast<char16_t *>(fresh.utf16()); // unshared: its storage may be written
    if (len > 0)
        copyUnits(units, buf, len);
    out = std::move(fresh);
    buf = units;
    cap = out.capacity();
    valid = false;
}

void CharBuffer::makeRoom(ZnSizeType need)
{
    if (owned() && out.capacity() >= need) {
        cap = out.capacity();
        return;
    }
    const ZnSizeType doubled = out.capacity() * 2;
    adopt(doubled > need ? doubled : need);
}

const ZnString &CharBuffer::value()
{
    static const ZnString empty(u"", 0);
    if (len == 0)
        return empty;
    if (!valid) {
        // Every append since the last value() made sure that nobody else
        // holds `out`, so setting its length moves nothing.
        if (out.size() != len)
            out.resize(len);
        else
            buf[len] = 0; // the terminator, which appends past the length may have overwritten
        valid = true;
    }
    cap = len; // the next append checks who holds the string
    return out;
}

namespace {

// A hash of a name's units, four at a time.
inline std::uint32_t nameHash(const char16_t *p, ZnSizeType n) noexcept
{
    std::uint64_t h = 0x9e3779b97f4a7c15ull * std::uint64_t(n + 1);
    if (n < 4) {
        for (ZnSizeType i = 0; i < n; ++i)
            h = (h ^ p[i]) * 0xff51afd7ed558ccdull;
    } else {
        std::uint64_t w;
        for (ZnSizeType i = 0; i + 4 < n; i += 4) {
            std::memcpy(&w, p + i, sizeof w);
            h = (h ^ w) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        std::memcpy(&w, p + n - 4, sizeof w); // the last four units
        h = (h ^ w) * 0xff51afd7ed558ccdull;
    }
    h ^= h >> 29;
    return std::uint32_t(h);
}

void buildName(NameEntry *e, const char16_t *p, ZnSizeType n, int index)
{
    e->name = ZnString(reinterpret_cast<const ZnChar *>(p), n);
    ZnSizeType colon = -1;
    for (ZnSizeType i = 0; i < n; ++i)
        if (p[i] == u':') {
            colon = i;
            break;
        }
    e->hasColon = colon >= 0;
    e->qualified = colon != 0 && colon != n - 1;
    for (ZnSizeType i = colon + 1; colon >= 0 && i < n; ++i)
        if (p[i] == u':')
            e->qualified = false;
    if (colon >= 0) {
        e->prefix = e->name.left(colon);
        e->localName = e->name.mid(colon + 1);
    } else {
        e->prefix = ZnString();
        e->localName = e->name;
    }
    e->isXmlns = ZnStringView(colon >= 0 ? e->prefix : e->name) == ZnStringView(u"xmlns");
    e->index = index;
    e->length = n;
    if (index >= 0) {
        e->padded.reset(new char16_t[std::size_t(n) + 4]());
        std::memcpy(e->padded.get(), p, std::size_t(n) * sizeof(char16_t));
        e->units = e->padded.get();
    } else {
        e->padded.reset();
        e->units = e->name.utf16();
    }
}

} // namespace

const NameEntry *NameCache::intern(const char16_t *p, ZnSizeType n, NameEntry *spare)
{
    if (n > MaxCachedLength) {
        buildName(spare, p, n, -1);
        return nullptr;
    }
    if (slots.empty())
        slots.assign(1024, Slot{0, nullptr});
    const std::uint32_t h = nameHash(p, n);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot &slot = slots[i];
        if (!slot.entry)
            break;
        if (slot.hash == h && sameName(*slot.entry, p, n))
            return slot.entry;
    }
    if (entries.size() >= MaxEntries) {
        buildName(spare, p, n, -1);
        return nullptr;
    }
    if ((entries.size() + 1) * 2 > slots.size())
        grow();
    entries.emplace_back();
    NameEntry *e = &entries.back();
    buildName(e, p, n, int(entries.size() - 1));
    const std::size_t m = slots.size() - 1;
    std::size_t i = h & m;
    while (slots[i].entry)
        i = (i + 1) & m;
    slots[i] = Slot{h, e};
    return e;
}

void NameCache::grow()
{
    std::vector<Slot> fresh(slots.size() * 2, Slot{0, nullptr});
    const std::size_t m = fresh.size() - 1;
    for (const Slot &s : slots) {
        if (!s.entry)
            continue;
        std::size_t i = s.hash & m;
        while (fresh[i].entry)
            i = (i + 1) & m;
        fresh[i] = s;
    }
    slots.swap(fresh);
}

bool NameCache::clearIfFull()
{
    if (entries.size() < MaxEntries)
        return false;
    entries.clear();
    slots.clear();
    return true;
}

int ZnXmlSimpleReaderLocator::columnNumber() const
{
    reader->syncLocator();
    return reader->column == -1 ? -1 : reader->column + 1;
}

int ZnXmlSimpleReaderLocator::lineNumber() const
{
    reader->syncLocator();
    return reader->line == -1 ? -1 : reader->line + 1;
}

// ---- the state record ----------------------------------------------------------------

ZnXmlSimpleReaderState::ZnXmlSimpleReaderState(ZnXmlSimpleReader *o) : owner(o), locator(this) {}

ZnXmlSimpleReaderState::~ZnXmlSimpleReaderState() = default;

void ZnXmlSimpleReaderState::setContentHandler(ZnXmlContentHandler *h)
{
    contentHnd = h;
    charactersIsDefault = isDefaultCharacters(h);
}

void ZnXmlSimpleReaderState::dropWindow()
{
    // Units taken from the window and not yet counted stay readable (their
    // text is kept) until the locator is asked or the next window is met.
    if (countedTo && countedTo < inPtr) {
        if (parkedFrom)
            syncLocator();
        parkedText = windowText;
        parkedFrom = countedTo;
        parkedTo = inPtr;
    }
    countedTo = nullptr;
    inPtr = inEnd = srcEnd = srcBase = invalidAt = nullptr;
    windowText = ZnString();
}

void ZnXmlSimpleReaderState::countUnits(const char16_t *s, const char16_t *e) noexcept
{
    // countUnit() for each unit, eight at a time: a unit starts a line when
    // the unit before it is a line feed, or a carriage return and it is no
    // line feed; the column is then the distance from the last such start.
    const char16_t *q = s;
#if defined(__SSE2__)
    if (e - q >= 8) {
        const __m128i lfs = _mm_set1_epi16(u'\n');
        const __m128i crs = _mm_set1_epi16(u'\r');
        // Two mask bits per unit; the even ones are used. The carries are
        // the unit before the block.
        unsigned carryLf = prevSourceChar == u'\n';
        unsigned carryCr = prevSourceChar == u'\r';
        long starts = 0;
        const char16_t *lastStart = nullptr;
        while (e - q >= 8) {
            // Runs without line ends, 32 units at a time.
            if (!(carryLf | carryCr) && e - q >= 32) {
                const auto ends = [&](int k) {
                    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + k));
                    return _mm_or_si128(_mm_cmpeq_epi16(w, lfs), _mm_cmpeq_epi16(w, crs));
                };
                if (!_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ends(0), ends(8)), _mm_or_si128(ends(16), ends(24))))) {
                    q += 32;
                    continue;
                }
            }
            // Sixteen units, one mask bit each.
            if (e - q >= 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 8));
                const unsigned lf =
                    unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, lfs), _mm_cmpeq_epi16(b, lfs))));
                const unsigned cr =
                    unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, crs), _mm_cmpeq_epi16(b, crs))));
                unsigned start = (((lf << 1) | carryLf) | (((cr << 1) | carryCr) & ~lf)) & 0xffffu;
                carryLf = lf >> 15;
                carryCr = cr >> 15;
                if (start) {
                    lastStart = q + (31 - __builtin_clz(start));
                    start = start - ((start >> 1) & 0x5555u);
                    start = (start & 0x3333u) + ((start >> 2) & 0x3333u);
                    start = (start + (start >> 4)) & 0x0f0fu;
                    starts += long((start + (start >> 8)) & 0x1fu);
                }
                q += 16;
                continue;
            }
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const __m128i lfv = _mm_cmpeq_epi16(v, lfs);
            const __m128i crv = _mm_cmpeq_epi16(v, crs);
            if (!_mm_movemask_epi8(_mm_or_si128(lfv, crv))) {
                // No line end in the block: only its first unit may start a
                // line (it is no line feed).
                if (carryLf | carryCr) {
                    lastStart = q;
                    ++starts;
                    carryLf = carryCr = 0;
                }
                q += 8;
                continue;
            }
            const unsigned lf = unsigned(_mm_movemask_epi8(lfv)) & 0x5555u;
            const unsigned cr = unsigned(_mm_movemask_epi8(crv)) & 0x5555u;
            unsigned start = (((lf << 2) | carryLf) | (((cr << 2) | carryCr) & ~lf)) & 0x5555u;
            carryLf = lf >> 14;
            carryCr = cr >> 14;
            if (start) {
                lastStart = q + ((31 - __builtin_clz(start)) >> 1);
                start = (start & 0x3333u) + ((start >> 2) & 0x3333u);
                start = (start & 0x0f0fu) + ((start >> 4) & 0x0f0fu);
                starts += long((start & 0xffu) + (start >> 8));
            }
            q += 8;
        }
        if (starts > 0) {
            line += int(starts);
            column = int((q - 1) - lastStart);
        } else {
            column += int(q - s);
        }
        prevSourceChar = q[-1];
    }
#endif
    for (; q < e; ++q)
        countUnit(*q);
}

void ZnXmlSimpleReaderState::syncLocator() noexcept
{
    if (parkedFrom) {
        countUnits(parkedFrom, parkedTo);
        parkedFrom = parkedTo = nullptr;
        parkedText = ZnString();
    }
    if (pendingEnd) { // the end of the document, read after the parked units
        pendingEnd = false;
        countUnit(ZnXmlInputSource::EndOfDocument);
    }
    if (countedTo && countedTo < inPtr) {
        countUnits(countedTo, inPtr);
        countedTo = inPtr;
    }
}

void ZnXmlSimpleReaderState::syncSource()
{
    if (srcBase && inputSource && inputSource->d->text.isSharedWith(windowText))
        inputSource->d->position = int(inPtr - srcBase);
}

void ZnXmlSimpleReaderState::advanceSlow()
{
    if (!entityTextStack.empty()) {
        while (!entityTextStack.empty() && entityTextStack.back().position >= entityTextStack.back().text.size())
            entityTextStack.pop_back();
        if (!entityTextStack.empty()) {
            EntityText &top = entityTextStack.back();
            cur = top.text.utf16()[top.position++];
            return;
        }
    }
    if (inPtr < srcEnd) {
        inEnd = srcEnd;
        const char16_t c = *inPtr++;
        cur = c == ZnXmlInputSource::EndOfData ? ZnXmlInputSource::EndOfDocument : c;
        return;
    }
    if (invalidAt || atInvalid) {
        // Strict mode: a unit that is no character ends the reading, as the
        // end of the document would (whether or not the parse is
        // incremental, so that both take the same way to the error); the
        // locator shows it.
        if (!atInvalid) {
            syncLocator();
            countUnit(*invalidAt);
            atInvalid = true;
        }
        cur = ZnXmlInputSource::EndOfDocument;
        return;
    }
    if (!inputSource) {
        cur = ZnXmlInputSource::EndOfDocument;
        return;
    }
    syncSource();
    // The window's units stay uncounted (dropped, they are parked) unless a
    // character follows that must be counted after them.
    dropWindow();
    if (atDataEnd) {
        syncLocator();
        line = lineBeforeEnd;
        column = columnBeforeEnd;
        atDataEnd = false;
    }
    // Strict mode tells a unit of the source's text that next() passes on
    // (an end marker for 0xFFFE and 0xFFFF) from the end of the text.
    // The text is held, so that a fetched text cannot take its storage's
    // place and pass for it.
    ZnString textBefore;
    int positionBefore = 0;
    if (strict && sourceInPlace) {
        textBefore = inputSource->d->text;
        positionBefore = inputSource->d->position;
    }
    char16_t c = inputSource->next().unicode();
    // Not incremental: the second call fetches more or ends the document.
    // A source may answer EndOfData again while bytes arrive that make no
    // text yet; that is bounded, so a source that never ends cannot hang here.
    for (int retry = 0; c == ZnXmlInputSource::EndOfData && !incremental && retry < 1024; ++retry)
        c = inputSource->next().unicode();
    if (c == ZnXmlInputSource::EndOfData && !incremental)
        c = ZnXmlInputSource::EndOfDocument;
    if (conforming && !sourceInPlace) {
        // A source of its own: its line ends are normalised unit by unit.
        if (c == u'\n' && crPending) {
            crPending = false;
            advanceSlow();
            return;
        }
        if (c < ZnXmlInputSource::EndOfData) {
            crPending = c == u'\r';
            if (crPending)
                c = u'\n';
        }
    }
    if (c == ZnXmlInputSource::EndOfData) {
        // Not a character: the locator moves to where the next one will be,
        // and back when it comes, so that positions do not depend on where
        // the text was cut.
        cur = c;
        syncLocator();
        atDataEnd = true;
        lineBeforeEnd = line;
        columnBeforeEnd = column;
        if (prevSourceChar == u'\n' || prevSourceChar == u'\r') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
        return;
    }
    if (strict) {
        bool fromText = false;
        if (sourceInPlace) {
            // A fetch replaces the text and starts it at 0.
            const ZnXmlInputSource::Record *r = inputSource->d;
            fromText = r->text.isSharedWith(textBefore) ? r->position == positionBefore + 1 : r->position == 1;
        }
        if (refuseSourceUnit(c, fromText))
            return;
    }
    if (c == ZnXmlInputSource::EndOfDocument) {
        // Mostly nothing follows: its count waits after the parked units.
        if (pendingEnd)
            syncLocator();
        pendingEnd = true;
        cur = c;
    } else {
        syncLocator();
        take(c);
    }
    ++sourceCharacters;
    if (sourceInPlace) {
        ZnXmlInputSource::Record *r = inputSource->d;
        sourceCharacters += r->length;
        windowText = r->text;
        srcBase = windowText.utf16();
        inPtr = srcBase + r->position;
        countedTo = inPtr;
        srcEnd = inEnd = srcBase + r->length;
        // A high surrogate just read is paired with the window's first unit
        // (refuseSourceUnit has seen to that).
        if (strict)
            checkWindow(isHighSurrogate(cur) && inPtr < srcEnd ? inPtr + 1 : inPtr);
    }
}

bool ZnXmlSimpleReaderState::refuseSourceUnit(char16_t c, bool fromText)
{
    const ZnXmlInputSource::Record *r = inputSource->d;
    const char16_t *const text = r->text.utf16();
    const char16_t unit = fromText ? text[r->position - 1] : c;
    const bool isUnit = fromText || c < ZnXmlInputSource::EndOfData;
    // The unit read before, which may wait uncounted in the parked text.
    const char16_t before = parkedFrom ? parkedTo[-1] : prevSourceChar;
    if (isHighSurrogate(before) && !(isUnit && isLowSurrogate(unit))) {
        // The high surrogate before has no pair: the locator shows it.
        syncLocator();
        atInvalid = true;
        cur = ZnXmlInputSource::EndOfDocument;
        return true;
    }
    if (!isUnit)
        return false;
    bool refused;
    if (isHighSurrogate(unit))
        // Its pair is the text's next unit, unless the text ends here.
        refused = fromText && r->position < r->length && !isLowSurrogate(text[r->position]);
    else if (isLowSurrogate(unit))
        refused = !isHighSurrogate(before);
    else
        refused =
            !isDocumentChar(unit) ||
            (fromText && (r->position - 1 == r->invalidFrom || (unit == 0xfffd && replacesOnlyWithFffd(r->decoder))));
    if (!refused)
        return false;
    syncLocator();
    countUnit(unit);
    atInvalid = true;
    cur = ZnXmlInputSource::EndOfDocument;
    return true;
}

void ZnXmlSimpleReaderState::checkWindow(const char16_t *from)
{
    const char16_t *bad = scanInvalidChars(from, srcEnd);
    // The units the decoder made of input it could not map.
    const ZnXmlInputSource::Record *r = inputSource->d;
    if (r->invalidFrom >= 0 && srcBase + r->invalidFrom >= from && srcBase + r->invalidFrom < bad)
        bad = srcBase + r->invalidFrom;
    if (replacesOnlyWithFffd(r->decoder))
        bad = std::find(from, bad, char16_t(0xfffd));
    if (bad < srcEnd)
        invalidAt = srcEnd = inEnd = bad;
}

void ZnXmlSimpleReaderState::restartInput()
{
    syncSource();
    dropWindow();
    cur = ZnXmlInputSource::EndOfData;
    entityTextStack.clear();
    advance();
}

void ZnXmlSimpleReaderState::resetForDocument(ZnXmlInputSource *source)
{
    inputSource = source;
    if (source) {
        source->d->normaliseLineEnds = conforming;
        source->d->crPending = false;
        source->d->textNormalised = false;
    }
    crPending = false;
    sourceInPlace = isInPlaceSource(source);
    // What the last document left uncounted is not this one's.
    dropWindow();
    parkedFrom = parkedTo = nullptr;
    parkedText = ZnString();
    pendingEnd = false;
    atInvalid = false;
    line = 0;
    column = -1;
    prevSourceChar = 0;
    atDataEnd = false;
    failed = false;
    errorMessage = ZnString();
    expandedCharacters = 0;
    sourceCharacters = 0;
    restartInput();
    internalGeneralEntities.clear();
    externalGeneralEntities.clear();
    internalParameterEntities.clear();
    externalParameterEntities.clear();
    openElements.clear();
    levels.clear();
    particleStates.clear();
    particleSeparators.clear();
    textPending = false;
    doctypeName = ZnString();
    externalSubsetNamed = false;
    parameterReferenceSeen = false;
    entitiesDeclaredOutside.clear();
    declaredVersion = ZnString();
    declaredEncoding = ZnString();
    declaredStandalone = Standalone::Unspecified;
    namespaceSupport.reset();
    declaredPrefixes.clear();
    declarationMarks.clear();
    declaredAttributes.clear();
    attributeDeclsByEntry.clear();
    attlistsIgnored = false;
}

bool ZnXmlSimpleReaderState::reportError(const ZnString &message)
{
    errorMessage = message;
    failed = true;
    if (errorHnd) {
        syncLocator();
        ZnXmlParseException exception(message.isNull() ? ZnString(ZnLatin1String("no error occurred")) : message,
                                      column + 1, line + 1, documentPublicId, documentSystemId);
        errorHnd->fatalError(exception);
    }
    return false;
}

bool ZnXmlSimpleReaderState::suspendAtEnd(ParseFunction f, int state)
{
    if (atInvalid)
        return reportError("invalid character");
    if (!incremental || cur == ZnXmlInputSource::EndOfDocument)
        return reportError("unexpected end of file");
    resumeStack.push_back({f, state});
    return false;
}

bool ZnXmlSimpleReaderState::resumeInner(bool *inner)
{
    *inner = !resumeStack.empty();
    if (!*inner)
        return true;
    const ParseFunction f = resumeStack.back().function;
    if (f == FnSkipWhitespace)
        resumeStack.pop_back();
    return callFunction(f);
}

bool ZnXmlSimpleReaderState::callFunction(ParseFunction f)
{
    switch (f) {
    case FnNone:
        break;
    case FnSkipWhitespace:
        return skipWhitespace();
    case FnMatchLiteral:
        return matchLiteral();
    case FnProlog:
        return parseProlog();
    case FnMisc:
        return parseMisc();
    case FnPI:
        return parsePI();
    case FnComment:
        return parseComment();
    case FnName:
        return parseName();
    case FnNmtoken:
        return parseNmtoken();
    case FnAttribute:
        return parseAttribute();
    case FnAttValue:
        return parseAttValue();
    case FnElement:
        return parseElement();
    case FnReference:
        return parseReference();
    case FnPEReference:
        return parsePEReference();
    case FnDoctypeDecl:
        return parseDoctypeDecl();
    case FnExternalId:
        return parseExternalId();
    case FnMarkupDecl:
        return parseMarkupDecl();
    case FnEntityDecl:
        return parseEntityDecl();
    case FnEntityValue:
        return parseEntityValue();
    case FnNotationDecl:
        return parseNotationDecl();
    case FnElementDecl:
        return parseElementDecl();
    case FnContentParticle:
        return parseContentParticle();
    case FnAttlistDecl:
        return parseAttlistDecl();
    case FnAttType:
        return parseAttType();
    }
    // A frame that names no function cannot stand inside another: the
    // stack is corrupt, which must not happen.
    resumeStack.clear();
    return reportError("internal error: bad resume frame");
}

bool ZnXmlSimpleReaderState::parseFromState(int state)
{
    // A continuation that brings no text after the root ends the document,
    // unless the device brought bytes that make no text yet; bytes of a
    // character the source still holds are not dropped then.
    const bool sourceWaits = cur == ZnXmlInputSource::EndOfData && inputSource && inputSource->d->device &&
                             inputSource->d->fetchReadBytes;
    if (state == 2 && incremental && cur == ZnXmlInputSource::EndOfData && entityTextStack.empty() && !resuming() &&
        !sourceWaits && inputSource && inputSource->finishTruncatedCharacter())
        restartInput();
    const bool atStart = atEnd() && !sourceWaits;
    // A frame for the driver; a failure leaves no frame behind, so that
    // parseContinue after an error returns false.
    auto stop = [this](int frameState) {
        if (incremental && !failed) {
            resumeStack.push_back({FnNone, frameState});
            return true;
        }
        resumeStack.clear();
        openElements.clear();
        return false;
    };
    if (state == 0) {
        if (!parseProlog())
            return stop(0);
        state = 1;
    }
    if (state == 1) {
        if (!parseElement())
            return stop(1);
        state = 2;
    }
    // A suspended item after the root is resumed even at the end of the
    // text, so that an unfinished one fails as it does in a whole parse.
    while (!atEnd() || resuming()) {
        if (!parseMisc())
            return stop(2);
    }
    if (atInvalid) {
        reportError("invalid character");
        return stop(2);
    }
    // The end of the text suspends; an end marker (a U+FFFF in the text, or
    // a source that says so) ends the document as in one parse.
    if (!atStart && incremental && cur != ZnXmlInputSource::EndOfDocument) {
        resumeStack.push_back({FnNone, 2});
        return true;
    }
    // The document is complete: nothing is left to continue, whether or
    // not a content handler is there to hear of it.
    incremental = false;
    resumeStack.clear();
    if (contentHnd && !contentHnd->endDocument())
        return handlerStop(contentHnd);
    return true;
}

bool ZnXmlSimpleReaderState::parse(const ZnXmlInputSource *source, bool incr)
{
    strippedLengths.clear();
    referenceCounts.clear();
    expandedLengths.clear();
    unmeasuredEntities.clear();
    incremental = incr;
    resumeStack.clear();
    resetForDocument(const_cast<ZnXmlInputSource *>(source));
    // The reset closed every element that pointed at an entry.
    if (names.clearIfFull()) {
        tagMemory.clear();
        attributesOwner = -1;
    }
    bool ok;
    if (contentHnd) {
        contentHnd->setDocumentLocator(&locator);
        if (!contentHnd->startDocument()) {
            handlerStop(contentHnd);
            openElements.clear();
            resumeStack.clear();
            syncSource();
            dropWindow();
            return false;
        }
    }
    ok = parseFromState(0);
    syncSource();
    dropWindow();
    return ok;
}

bool ZnXmlSimpleReaderState::parseContinue()
{
    if (!incremental || resumeStack.empty() || !inputSource)
        return false;
    sourceInPlace = isInPlaceSource(inputSource);
    charactersIsDefault = isDefaultCharacters(contentHnd);
    restartInput();
    const int state = popFrame();
    const bool ok = parseFromState(state);
    syncSource();
    dropWindow();
    return ok;
}

// ---- ZnXmlSimpleReader ------------------------------------------------------------------

ZnXmlReader::~ZnXmlReader() = default;

ZnXmlSimpleReader::ZnXmlSimpleReader() : d(new ZnXmlSimpleReaderState(this)) {}

ZnXmlSimpleReader::~ZnXmlSimpleReader()
{
    delete d;
}

bool ZnXmlSimpleReader::feature(const ZnString &name, bool *ok) const
{
    if (ok)
        *ok = true;
    if (const bool *field = featureField(d, name))
        return *field;
    warnUnknownFeature(name);
    if (ok)
        *ok = false;
    return false;
}

void ZnXmlSimpleReader::setFeature(const ZnString &name, bool value)
{
    if (bool *field = featureField(d, name)) {
        *field = value;
        return;
    }
    warnUnknownFeature(name);
    if (!d->unknownFeatures.contains(name))
        d->unknownFeatures.append(name);
}

ZnList<ZnString> ZnXmlSimpleReader::unknownFeatures() const
{
    return d->unknownFeatures;
}

bool ZnXmlSimpleReader::hasFeature(const ZnString &name) const
{
    return featureField(d, name) != nullptr;
}

void *ZnXmlSimpleReader::property(const ZnString &, bool *ok) const
{
    if (ok)
        *ok = false;
    return nullptr;
}

void ZnXmlSimpleReader::setProperty(const ZnString &, void *) {}

bool ZnXmlSimpleReader::hasProperty(const ZnString &) const
{
    return false;
}

void ZnXmlSimpleReader::setEntityResolver(ZnXmlEntityResolver *handler)
{
    d->entityRes = handler;
}

ZnXmlEntityResolver *ZnXmlSimpleReader::entityResolver() const
{
    return d->entityRes;
}

void ZnXmlSimpleReader::setDTDHandler(ZnXmlDTDHandler *handler)
{
    d->dtdHnd = handler;
}

ZnXmlDTDHandler *ZnXmlSimpleReader::DTDHandler() const
{
    return d->dtdHnd;
}

void ZnXmlSimpleReader::setContentHandler(ZnXmlContentHandler *handler)
{
    d->setContentHandler(handler);
}

ZnXmlContentHandler *ZnXmlSimpleReader::contentHandler() const
{
    return d->contentHnd;
}

void ZnXmlSimpleReader::setErrorHandler(ZnXmlErrorHandler *handler)
{
    d->errorHnd = handler;
}

ZnXmlErrorHandler *ZnXmlSimpleReader::errorHandler() const
{
    return d->errorHnd;
}

void ZnXmlSimpleReader::setLexicalHandler(ZnXmlLexicalHandler *handler)
{
    d->lexicalHnd = handler;
}

ZnXmlLexicalHandler *ZnXmlSimpleReader::lexicalHandler() const
{
    return d->lexicalHnd;
}

void ZnXmlSimpleReader::setDeclHandler(ZnXmlDeclHandler *handler)
{
    d->declHnd = handler;
}

ZnXmlDeclHandler *ZnXmlSimpleReader::declHandler() const
{
    return d->declHnd;
}

bool ZnXmlSimpleReader::parse(const ZnXmlInputSource &input)
{
    return parse(&input, false);
}

bool ZnXmlSimpleReader::parse(const ZnXmlInputSource *input)
{
    return parse(input, false);
}

bool ZnXmlSimpleReader::parse(const ZnXmlInputSource *input, bool incremental)
{
    if (!input)
        return false;
    return d->parse(input, incremental);
}

bool ZnXmlSimpleReader::parseContinue()
{
    return d->parseContinue();
}

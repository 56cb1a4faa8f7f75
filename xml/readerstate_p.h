// ZnXmlSimpleReaderState: everything a ZnXmlSimpleReader knows about the
// document being parsed, and the parse functions that work on it.
//
// The grammar is a family of resumable recursive-descent functions, each a
// small table-driven state machine over character classes. A function that
// meets the end of the available text (or whose callee did) pushes a frame
// {function, state} on resumeStack and returns false; frames of outer
// functions land above those of inner ones, so parseContinue() rebuilds the
// chain outermost first and the innermost function goes on from its state.
//
// Invariants:
// - resumeStack is used only in an incremental parse (`incremental`), and
//   no frame is pushed once `failed` is set.
// - Nested elements do not recurse natively: parseElement walks the element
//   tree with the explicit stack `levels` (one entry per open element, with
//   the states of its start-tag machine and its content machine), so the
//   native stack depth does not grow with the document's nesting.
// - While the entity text stack is empty and the source's next() is the one
//   ZnXmlInputSource defines, characters are read in place from the
//   source's text through the window [inPtr, inEnd); `windowText` keeps that
//   text alive. The source's position is written back (syncSource) before
//   the source is called and when a parse call returns.
// - In strict mode the window ends before the first unit of its text that is
//   no character of a document (invalidAt; the text is checked once, as the
//   window is set up), which the reader meets as the end of the text;
//   characters next() gives are checked as they come, and cur never holds
//   a unit that is no character (but a high surrogate that ends a text may
//   wait there for the text that brings its pair).
// - line and column count the characters read from the source, zero-based;
//   the end markers EndOfData and entity text do not move them. Units read
//   in place are counted lazily: [countedTo, inPtr) of the window, and the
//   parked units of a dropped window before them, are taken but not yet in
//   line and column; syncLocator() counts them (the locator, reportError and
//   every character that comes through next() call it first), with the
//   result of counting each unit as it is read.
// - Start tags remember, per element name (tagMemory), their attribute
//   records and the names of their attributes and children, so that a
//   repeated shape costs comparisons instead of look-ups and reference
//   counts; the records are moved, never shared with a handler's copy.
//
// Cost: linear in the document; names, text and attribute values of
// ordinary size are built without allocation beyond the strings handed to
// the handlers, and element names are interned.
#pragma once

#include "xml/inputsource_p.h"
#include "xml/nameclass_p.h"
#include "xml/namespacesupport_p.h"
#include "xml/scan_p.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace ZnXmlPrivate {

// The parse functions that can appear in a resume frame.
enum ParseFunction : std::uint8_t {
    FnNone,           // a driver frame: parseContinue passes its state to the driver
    FnSkipWhitespace, // keeps no state of its own
    FnMatchLiteral,   // state: characters of literalToMatch matched so far
    FnProlog,
    FnMisc,
    FnPI,
    FnComment,
    FnName,
    FnNmtoken,
    FnAttribute,
    FnAttValue,
    FnElement, // the element walker: its states live in `levels`
    FnReference,
    FnPEReference,
    FnDoctypeDecl,
    FnExternalId,
    FnMarkupDecl,
    FnEntityDecl,
    FnEntityValue,
    FnNotationDecl,
    FnElementDecl,
    FnContentParticle, // its group nesting lives in `particleStates`
    FnAttlistDecl,
    FnAttType,
};

struct ResumeFrame {
    ParseFunction function;
    int state;
};

// Accumulates characters: appends are a store and an increment. The units
// are written straight into the storage of the string that value() hands
// out, so that value() only sets its length; when a handler keeps that
// string, the next change moves to fresh storage first (copy on write by
// hand: after value() the room is cut to the length, so the next append
// checks who holds the string).
class CharBuffer {
public:
    CharBuffer() { adopt(256); }
    CharBuffer(const CharBuffer &) = delete;
    CharBuffer &operator=(const CharBuffer &) = delete;

    [[gnu::always_inline]] void clear()
    {
        len = 0;
        valid = false;
        if (owned())
            cap = out.capacity();
        else
            adopt(out.capacity() > 256 ? out.capacity() : 256);
    }
    void append(char16_t c)
    {
        if (len >= cap)
            makeRoom(len + 1);
        buf[len++] = c;
        valid = false;
    }
    [[gnu::always_inline]] void append(const char16_t *p, ZnSizeType n)
    {
        if (n <= 0)
            return;
        if (len + n > cap)
            makeRoom(len + n);
        copyUnits(buf + len, p, n);
        len += n;
        valid = false;
    }
    void append(ZnStringView s) { append(s.utf16(), s.size()); }
    // Room for n more units after the text; commit() makes the first k of
    // those written part of it.
    char16_t *tail(ZnSizeType n)
    {
        if (len + n > cap)
            makeRoom(len + n);
        return buf + len;
    }
    void commit(ZnSizeType k) noexcept
    {
        len += k;
        valid = false;
    }
    // Tab, LF and CR from `from` on become spaces (the text from there was
    // appended since the last value(), so its storage is the buffer's own).
    void blankWhitespaceFrom(ZnSizeType from) noexcept { ZnXmlPrivate::blankWhitespace(buf + from, buf + len); }
    ZnSizeType size() const noexcept { return len; }
    bool isEmpty() const noexcept { return len == 0; }
    const char16_t *data() const noexcept { return buf; }
    ZnStringView view() const noexcept { return ZnStringView(buf, len); }
    // The accumulated text (never null); valid until the next change.
    const ZnString &value();
    // A copy of the text in storage of its own size (never null), for what
    // is kept long: value()'s string keeps the buffer's spare room.
    ZnString copy() const { return len == 0 ? ZnString(u"", 0) : ZnString(view()); }

private:
    // Nobody else holds `out`, so its storage may be written.
    bool owned() const noexcept { return !out.isNull() && out.isDetached(); }
    void makeRoom(ZnSizeType need);
    // Moves the text to fresh storage for at least n units.
    void adopt(ZnSizeType n);

    ZnString out;            // holds the storage
    char16_t *buf = nullptr; // out's units
    ZnSizeType len = 0;
    ZnSizeType cap = 0; // units that may be written at buf; cut to len after value()
    bool valid = false; // out's length is len
};

// Interned names: a name read once is handed out as the same shared string
// the next time, with its namespace split done once, so that the strings of
// element and attribute names cost neither an allocation nor a change of a
// reference count once a document has shown them.
struct NameEntry {
    ZnString name;
    ZnString prefix;    // the part before the first ':' (null without one)
    ZnString localName; // the part after it, or the whole name without one
    bool hasColon = false;
    bool isXmlns = false;              // "xmlns" or "xmlns:..."
    bool qualified = true;             // no colon, or one between a non-empty prefix and local part
    mutable std::uint64_t lastTag = 0; // strict mode: the last start tag that had an attribute of this name
    int index = -1;                    // the entry's number in its table; -1 when not interned
    const char16_t *units = nullptr;   // name's units (its storage never changes)
    ZnSizeType length = 0;
    // For interned names: a copy of the units followed by four zero units,
    // so that a short name compares in one eight-byte load.
    std::unique_ptr<char16_t[]> padded;
};

// Masks over units loaded as words assume this byte order.
constexpr bool littleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Whether the n units at a and b are equal, eight bytes at a time.
inline bool equalUnits(const char16_t *a, const char16_t *b, ZnSizeType n) noexcept
{
    if (n < 4) {
        for (ZnSizeType i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    std::uint64_t x, y;
    for (ZnSizeType i = 0; i + 4 < n; i += 4) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    // The last four units, which may overlap the words compared above.
    std::memcpy(&x, a + n - 4, 8);
    std::memcpy(&y, b + n - 4, 8);
    return x == y;
}

inline bool containsColon(const char16_t *p, ZnSizeType n) noexcept
{
    for (ZnSizeType i = 0; i < n; ++i)
        if (p[i] == u':')
            return true;
    return false;
}

inline bool sameName(const NameEntry &e, const char16_t *p, ZnSizeType n) noexcept
{
    return e.length == n && equalUnits(e.units, p, n);
}

// An open-addressing table of interned names. Entries never move and live
// until clearIfFull(), which the reader calls only between documents, so
// open elements may point at them. The table is bounded (MaxEntries names of
// at most MaxCachedLength units): past that, names are built afresh each
// time, which is slower but the same.
class NameCache {
public:
    // The interned entry for the name, or null after building the name's
    // strings into *spare when it cannot be interned.
    const NameEntry *intern(const char16_t *p, ZnSizeType n, NameEntry *spare);
    // Drops every entry when the table has filled up; true if it did.
    bool clearIfFull();

private:
    struct Slot {
        std::uint32_t hash;
        NameEntry *entry; // null: empty slot
    };
    static constexpr std::size_t MaxEntries = 4096;
    static constexpr ZnSizeType MaxCachedLength = 64;
    void grow();
    std::vector<Slot> slots; // a power of two, at most half full
    std::deque<NameEntry> entries;
};

struct EntityText {
    ZnString name;
    ZnString text;
    int position;
    bool parameter = false; // pushed for a parameter-entity reference
    bool external = false;  // loaded through the entity resolver
    unsigned instance = 0;  // numbers the general entity texts (strict mode's nesting checks); wraps
};

struct ExternalEntity {
    ZnString publicId, systemId, notation; // a non-null notation: an unparsed entity
};

struct ExternalParameterEntity {
    ZnString publicId, systemId;
};

enum class ReferenceContext : std::uint8_t { Content, AttributeValue, EntityValue };
// DTD: between declarations; Declaration: inside a markup declaration of
// external text (strict mode only).
enum class PEReferenceContext : std::uint8_t { EntityValue, DTD, Declaration };

// One level of the declarations parseSubsetDecls reads: a text of the entity
// text stack (the external subset, or a parameter entity's text between
// declarations) that ends with its own end marker, or an INCLUDE section
// inside one, which ends with "]]>".
struct SubsetLevel {
    std::size_t entityDepth; // the entity text stack's size while the level's text is read
    bool include;
};
enum class Standalone : std::uint8_t { Unspecified, Yes, No };

// An open element: its qualified name and the parts of it that namespace
// processing needs, interned when the table had room and held here otherwise.
struct OpenElement {
    const NameEntry *entry = nullptr;
    NameEntry own; // used when entry is null
    const NameEntry &name() const noexcept { return entry ? *entry : own; }
};

// One open element of the element walker: the state of its start/end-tag
// machine, and of its content machine while the former is in Content.
struct ElementLevel {
    std::int8_t elementState;
    std::int8_t contentState;
    int children = 0; // child elements started so far
    // Strict mode: the entity text instance its start tag began in (0: the document).
    unsigned entity = 0;
};

// Conforming mode: one attribute's declaration, and an element's.
struct DeclaredAttribute {
    ZnString name;
    ZnString value; // the default, normalised by the type
    bool tokenised = false;
    bool hasDefault = false;
    mutable std::uint64_t lastTag = 0; // the last tag that specified it
};
struct DeclaredAttributes {
    ZnString element;
    std::vector<DeclaredAttribute> attributes;
    ZnHash<ZnString, int> index; // by name
    std::vector<int> byEntry;    // by interned name's number: -1 none, -2 not looked up
    bool hasDefaults = false;
    bool hasTokenised = false;
};

bool isDefaultCharacters(const ZnXmlContentHandler *handler);
bool isInPlaceSource(const ZnXmlInputSource *source);

} // namespace ZnXmlPrivate

class ZnXmlSimpleReaderLocator : public ZnXmlLocator {
public:
    explicit ZnXmlSimpleReaderLocator(ZnXmlSimpleReaderState *state) : reader(state) {}
    int columnNumber() const override;
    int lineNumber() const override;

private:
    ZnXmlSimpleReaderState *reader;
};

class ZnXmlSimpleReaderState {
public:
    using ParseFunction = ZnXmlPrivate::ParseFunction;

    explicit ZnXmlSimpleReaderState(ZnXmlSimpleReader *owner);
    ~ZnXmlSimpleReaderState();

    // ---- the reader's interface (xml/reader.cpp)
    bool parse(const ZnXmlInputSource *source, bool incremental);
    bool parseContinue();
    void setContentHandler(ZnXmlContentHandler *h);

    ZnXmlSimpleReader *owner;
    ZnXmlContentHandler *contentHnd = nullptr;
    ZnXmlErrorHandler *errorHnd = nullptr;
    ZnXmlDTDHandler *dtdHnd = nullptr;
    ZnXmlEntityResolver *entityRes = nullptr;
    ZnXmlLexicalHandler *lexicalHnd = nullptr;
    ZnXmlDeclHandler *declHnd = nullptr;
    bool charactersIsDefault = true; // the content handler's characters() does nothing

    bool processNamespaces = true;
    bool reportNamespaceAttributes = false;
    bool reportWhitespaceText = true;
    bool reportEntityBoundaries = false;
    bool strict = false;              // every well-formedness constraint of XML 1.0 and Namespaces in XML 1.0
    ZnList<ZnString> unknownFeatures; // names setFeature did not know
    // Line ends, attribute values and defaulted attributes as XML 1.0 gives
    // them to the application (see xml/reader_conforming.cpp).
    bool conforming = false;
    bool crPending = false; // conforming, a source of its own: the last unit it gave was a CR

    ZnXmlSimpleReaderLocator locator;
    ZnXmlInputSource *inputSource = nullptr;

    // ---- characters
    char16_t cur = ZnXmlInputSource::EndOfData;
    int line = 0;
    int column = -1;
    char16_t prevSourceChar = 0; // the last character read from the source
    // While the source has run dry (cur is EndOfData) the locator shows the
    // place of the character to come; the place of the last one is kept here.
    bool atDataEnd = false;
    int lineBeforeEnd = 0, columnBeforeEnd = 0;

    const char16_t *inPtr = nullptr;  // the in-place window; empty while not usable
    const char16_t *inEnd = nullptr;  // equals inPtr while entity text is read
    const char16_t *srcEnd = nullptr; // the end of the source's text
    const char16_t *srcBase = nullptr;
    ZnString windowText;
    const char16_t *countedTo = nullptr; // the window's units before it are counted in line and column
    // Units taken from a window that was dropped before they were counted.
    ZnString parkedText;
    const char16_t *parkedFrom = nullptr, *parkedTo = nullptr;
    bool pendingEnd = false; // EndOfDocument was read after the parked units and is not counted yet
    bool sourceInPlace = false;
    // Strict mode: the window's first unit that is no character of a
    // document (srcEnd is cut there, so that reading in place stops before
    // it), and whether the reader has reached such a unit (then cur stays
    // EndOfDocument, and the grammar reports the unit when it meets the end).
    const char16_t *invalidAt = nullptr;
    bool atInvalid = false;

    bool atEnd() const noexcept { return cur >= ZnXmlInputSource::EndOfData; }
    // Units read from the window move line and column lazily: they are
    // counted by syncLocator() when the locator is asked, an error is
    // reported, or a character comes another way, all at once and with the
    // same result as counting each as it is read.
    void advance()
    {
        if (inPtr < inEnd) {
            const char16_t c = *inPtr++;
            cur = c == ZnXmlInputSource::EndOfData ? ZnXmlInputSource::EndOfDocument : c;
        } else {
            advanceSlow();
        }
    }
    // Line and column follow one unit read from the source.
    void countUnit(char16_t c) noexcept
    {
        if (prevSourceChar == u'\n' || (prevSourceChar == u'\r' && c != u'\n')) {
            ++line;
            column = 0;
        } else {
            ++column;
        }
        prevSourceChar = c;
    }
    // A character read from the source (not through the window) becomes
    // current; line and column follow it.
    void take(char16_t c) noexcept
    {
        countUnit(c);
        cur = c;
    }
    // Counts the units [s, e) of a window or parked text.
    void countUnits(const char16_t *s, const char16_t *e) noexcept;
    // Brings line and column up to the current character.
    void syncLocator() noexcept;
    void advanceSlow();
    // Strict mode: whether the character next() gave (the unit of the
    // source's text it stands for, when read from there) is refused; it is
    // then reached, as an invalid unit of the window is.
    bool refuseSourceUnit(char16_t c, bool fromText);
    // Strict mode: checks the new window's text from `from` on, once, and
    // cuts the window before its first invalid unit.
    void checkWindow(const char16_t *from);
    void restartInput();
    void dropWindow();
    void syncSource();
    // Takes the window's units up to e (at most inEnd, past inPtr) as read:
    // the last becomes current. Line and column follow when counted.
    void takeUnits(const char16_t *, const char16_t *e) noexcept
    {
        cur = e[-1];
        inPtr = e;
    }
    // Appends the current character and the window's units from inPtr to
    // end, with one copy when the current character is the unit before
    // inPtr (as it is unless it came from entity text or was a U+FFFE).
    [[gnu::always_inline]] void appendCurrentAndRun(ZnXmlPrivate::CharBuffer &buffer, const char16_t *end)
    {
        if (inPtr > srcBase && inPtr[-1] == cur) {
            buffer.append(inPtr - 1, end - inPtr + 1);
        } else {
            buffer.append(cur);
            buffer.append(inPtr, end - inPtr);
        }
    }
    // The end of the name `expected` when the window shows it at the
    // current character, complete: followed by a unit that is certainly no
    // name character. Null otherwise (and for a null `expected`).
    const char16_t *matchWindowName(const ZnXmlPrivate::NameEntry *expected) const noexcept
    {
        if (!expected || inPtr <= srcBase || inPtr[-1] != cur)
            return nullptr;
        const char16_t *const start = inPtr - 1;
        const ZnSizeType n = expected->length;
        if (inEnd - start <= n)
            return nullptr;
        if (ZnXmlPrivate::littleEndian && n < 4 && expected->padded && inEnd - start >= 4) {
            // Four units of each, the padding beyond the name masked off.
            std::uint64_t x, y;
            std::memcpy(&x, start, 8);
            std::memcpy(&y, expected->padded.get(), 8);
            if ((x ^ y) & ((std::uint64_t(1) << (16 * n)) - 1))
                return nullptr;
        } else if (!ZnXmlPrivate::equalUnits(start, expected->units, n)) {
            return nullptr;
        }
        const char16_t after = start[n];
        if (after >= 0x80 || ZnXmlPrivate::asciiNameClass[after] != ZnXmlPrivate::NameClass::Not)
            return nullptr;
        return start + n;
    }
    // parseName's fast path for the element machine: an ASCII name that
    // starts at the current character and ends inside the window, before a
    // unit that certainly ends it, is taken (the current character becomes
    // the one after it) and its start in the window returned, with its
    // length in *length; the window is not moved, so the name stays readable
    // there until the next advance(). Null when the table has to read it.
    // nameBuffer is left as it was: only the element machine's resume work
    // reads a name from it, right after parseName.
    // `expected`, when given, is the name most likely to stand there: it is
    // tried first, by one comparison (and no scan whose end varies).
    // *matched tells whether it was that name.
    const char16_t *takeWindowName(ZnSizeType *length, const ZnXmlPrivate::NameEntry *expected, bool *matched) noexcept
    {
        const char16_t *end = matchWindowName(expected);
        *matched = end != nullptr;
        if (!end) {
            if (cur >= 0x80 || ZnXmlPrivate::asciiNameClass[cur] != ZnXmlPrivate::NameClass::Start ||
                inPtr <= srcBase || inPtr[-1] != cur)
                return nullptr;
            end = ZnXmlPrivate::scanAsciiName(inPtr, inEnd);
            if (end >= inEnd || *end >= 0x80)
                return nullptr;
        }
        const char16_t *const start = inPtr - 1;
        if (end > inPtr)
            takeUnits(inPtr, end);
        advance(); // inside the window
        *length = end - start;
        return start;
    }
    // Appends the current character and then every following character of
    // the window for which plain(c) holds, taking them as read, and reads
    // the character after them: the same as append-and-advance
    // repeated while the characters are plain. plain() must be false for
    // 0xFFFE and 0xFFFF.
    template <typename Plain> void appendRun(ZnXmlPrivate::CharBuffer &buffer, Plain plain)
    {
        buffer.append(cur);
        const char16_t *p = inPtr;
        while (p < inEnd && plain(*p))
            ++p;
        if (p > inPtr) {
            buffer.append(inPtr, p - inPtr);
            takeUnits(inPtr, p);
        }
        advance();
    }
    // appendRun for the plain units that are none of A, B and C (nor 0xFFFE
    // and 0xFFFF): one pass over blocks of the window finds the run's end
    // and copies it.
    template <char16_t A, char16_t B, char16_t C> void appendPlain(ZnXmlPrivate::CharBuffer &buffer)
    {
        buffer.append(cur);
        const char16_t *const e = inEnd;
        const char16_t *p = inPtr;
#if defined(__SSE2__)
        // Blocks are stored whole into room taken 64 units at a time; only
        // the units before the stop are committed.
        constexpr ZnSizeType Room = 64;
        char16_t *dst = buffer.tail(Room);
        char16_t *dstStart = dst;
        while (e - p >= 8) {
            if (dst - dstStart > Room - 8) {
                buffer.commit(dst - dstStart);
                dst = dstStart = buffer.tail(Room);
            }
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), v);
            const unsigned mask = ZnXmlPrivate::plainStops<A, B, C>(v);
            if (mask) {
                const int k = __builtin_ctz(mask) >> 1;
                buffer.commit(dst + k - dstStart);
                p += k;
                goto found;
            }
            dst += 8;
            p += 8;
        }
        buffer.commit(dst - dstStart);
#endif
        for (; p < e && !ZnXmlPrivate::isPlainStop<A, B, C>(*p); ++p)
            buffer.append(*p);
#if defined(__SSE2__)
    found:
#endif
        if (p > inPtr)
            takeUnits(inPtr, p);
        advance();
    }

    // ---- resumable machinery
    bool incremental = false; // resumeStack exists
    std::vector<ZnXmlPrivate::ResumeFrame> resumeStack;
    ZnString errorMessage;
    bool failed = false; // an error, or a handler's stop, was reported in this parse

    bool resuming() const noexcept
    {
        return incremental && !resumeStack.empty();
    }
    int popFrame()
    {
        const int s = resumeStack.back().state;
        resumeStack.pop_back();
        return s;
    }
    // On resumption: resumes the function that was running inside the
    // caller, if any. *inner tells whether there was one.
    bool resumeInner(bool *inner);
    bool callFunction(ParseFunction f);
    bool suspendAtEnd(ParseFunction f, int state);
    bool recordSuspension(ParseFunction f, int state)
    {
        if (incremental && !failed)
            resumeStack.push_back({f, state});
        return false;
    }
    bool reportError(const ZnString &message);
    bool reportError(const char *message)
    {
        return reportError(ZnString(ZnLatin1String(message)));
    }
    // A handler returned false: stop with its errorString().
    template <typename Handler> bool handlerStop(const Handler *h)
    {
        return reportError(h->errorString());
    }
    bool parseFromState(int state);

    // ---- buffers and per-document fields
    ZnXmlPrivate::CharBuffer nameBuffer, referenceBuffer, textBuffer;
    const char16_t *literalToMatch = u"";
    std::uint8_t literalLength = 0;
    ZnXmlPrivate::NameCache names;
    ZnXmlPrivate::NameEntry scratchName; // an attribute name that could not be interned

    std::vector<ZnXmlPrivate::OpenElement> openElements;
    ZnXmlAttributes attributes;
    // What the last start tag of each interned element name held (by the
    // entry's index): its attribute records and the interned names of its
    // attributes in order. Tags of one kind tend to repeat their attributes,
    // so a new tag takes the records over (moving, which costs no reference
    // count), finds its names by one comparison and often its values equal
    // or fitting in the storage they have.
    struct TagMemory {
        ZnList<ZnXmlAttributes::Attribute> records;
        std::vector<const ZnXmlPrivate::NameEntry *> names;
        std::vector<const ZnXmlPrivate::NameEntry *> children; // the names of its child elements, in order
    };
    std::vector<TagMemory> tagMemory;
    int attributesOwner = -1; // the element whose tag filled `attributes`; -1: none remembered
    int recycledNext = 0;     // the next record of tagMemory[attributesOwner] to take over
    int attributeOrdinal = 0; // attributes read in the current tag
    // The name parseAttribute's fast path tries first (then forgets); set by
    // the element machine from the tag's memory.
    const ZnXmlPrivate::NameEntry *expectedAttribute = nullptr;
    // The element machine may let parseAttribute's fast path leave the name
    // and the value in the window instead of nameBuffer and textBuffer
    // (which nothing else reads after a start tag's attribute); then
    // attributeInView is set and the views say where they are.
    bool attributeViewAllowed = false;
    bool attributeInView = false;
    bool viewNeedsBlank = false; // conforming mode: the value in view holds whitespace to make spaces
    const char16_t *viewName = nullptr, *viewValue = nullptr;
    const ZnXmlPrivate::NameEntry *viewEntry = nullptr; // the name's entry when the fast path knew it
    ZnSizeType viewNameLength = 0, viewValueLength = 0;
    // Strict mode: start tags read so far (interned names remember the last
    // one they were an attribute of); the names of the current tag's
    // attributes that are not interned, with an index by hash once there are
    // many; and the records of its prefixed attributes, whose prefixes are
    // resolved when the tag is complete.
    std::uint64_t startTags = 0;
    struct SeenAttribute {
        const char16_t *units; // of a name held in seenNames
        ZnSizeType length;
        std::uint32_t hash;
    };
    std::vector<SeenAttribute> seenAttributes;
    std::vector<ZnString> seenNames;
    std::vector<std::int32_t> seenIndex; // open addressing over seenAttributes; empty until there are many
    struct PrefixedAttribute {
        int record;          // in attributes.attList
        const ZnString *uri; // the namespace name, once the tag is complete
    };
    std::vector<PrefixedAttribute> prefixedAttributes;
    bool declarationAfterPrefixed = false; // a namespace declaration followed a prefixed attribute in the tag
    ZnXmlNamespaceSupport namespaceSupport;
    // The prefixes the open elements declared (startPrefixMapping was
    // reported for each), and per element that declared any, its depth in
    // openElements and where its prefixes start.
    std::vector<ZnString> declaredPrefixes;
    struct DeclarationMark {
        std::size_t depth, start;
    };
    std::vector<DeclarationMark> declarationMarks;
    // Records a prefix the current tag declares.
    void noteDeclaredPrefix(const ZnString &prefix)
    {
        if (declarationMarks.empty() || declarationMarks.back().depth != openElements.size())
            declarationMarks.push_back({openElements.size(), declaredPrefixes.size()});
        declaredPrefixes.push_back(prefix);
    }
    // Conforming mode: the attribute-list declarations read, by element name
    // (the first declaration of an attribute binds), and per interned element
    // name the index of its declarations (-1: none; -2: not looked up yet).
    ZnXmlPrivate::DeclaredAttributes *attributeDeclsFor(const ZnXmlPrivate::NameEntry &element);
    std::vector<ZnXmlPrivate::DeclaredAttributes> declaredAttributes;
    ZnHash<ZnString, int> declaredAttributesIndex;
    std::vector<int> attributeDeclsByEntry;
    ZnXmlPrivate::DeclaredAttributes *tagDecls = nullptr; // the current tag's element's, or null
    std::uint64_t conformingTags = 0;                     // tags whose attributes were matched to declarations
    // After a reference to a parameter entity that is not read, later
    // attribute-list declarations are not processed (XML 1.0, 5.1).
    bool attlistsIgnored = false;
    // The attribute-list declaration being read.
    bool attlistTokenised = false, attlistHasDefault = false;
    ZnString attlistDefault;
    void recordAttributeDecl();
    // The public identifier just read (normalised in conforming mode).
    ZnString publicIdValue();
    // The value of the attribute just read, normalised by its declared
    // type, and whether the declaration said anything.
    void normaliseByType(const ZnXmlPrivate::NameEntry &n, const char16_t *&value, ZnSizeType &length);
    // Appends the defaulted attributes of the tag (and takes defaulted
    // namespace declarations into namespace processing).
    bool addDefaultedAttributes();
    ZnXmlPrivate::CharBuffer normalisedValue;
    // resolveUri's memory: the context it looked in (held, so that it stays
    // unchanged and its identity cannot pass to another map), the default
    // namespace's URI there and the last prefix looked up.
    ZnXmlPrivate::NamespaceMap uriContext;
    bool uriContextFilled = false;
    // Binds a prefix in the context in force, letting go of resolveUri's hold
    // on it first: held, the map would be copied whole by every declaration
    // that follows a look-up, as in a tag that mixes the two.
    void declarePrefix(const ZnString &prefix, const ZnString &namespaceUri)
    {
        if (uriContextFilled) {
            uriContext = ZnXmlPrivate::NamespaceMap();
            uriContextFilled = false;
        }
        namespaceSupport.setPrefix(prefix, namespaceUri);
    }
    const ZnString *defaultUri = nullptr;
    ZnString lastPrefix;
    const ZnString *lastPrefixUri = nullptr;
    std::vector<ZnXmlPrivate::ElementLevel> levels;
    bool textPending = false;

    bool xmlDeclarationPossible = true;
    bool doctypeSeen = false;
    bool declarationAllowed = false;
    bool nameIntoReference = false;
    ZnString declaredVersion;
    ZnString declaredEncoding;
    ZnXmlPrivate::Standalone declaredStandalone = ZnXmlPrivate::Standalone::Unspecified;

    // document type declaration
    ZnString doctypeName;
    ZnString scannedPublicId, scannedSystemId;
    ZnString documentPublicId, documentSystemId;
    bool dtdStartReported = false;
    bool publicIdAlone = false;
    // Whether the document type declaration names an external subset (which
    // strict mode reads when there is a resolver), and whether it holds a
    // parameter-entity reference: then entities may be declared where the
    // reader does not look, and strict mode lets an undeclared reference pass
    // as skipped.
    bool externalSubsetNamed = false;
    bool parameterReferenceSeen = false;
    ZnString attlistElementName, attlistAttributeName;
    std::vector<std::int8_t> particleStates;
    std::vector<char16_t> particleSeparators; // per entry of particleStates: the group's '|' or ',' (0: none yet)

    // entities
    ZnMap<ZnString, ZnString> internalGeneralEntities;
    ZnMap<ZnString, ZnXmlPrivate::ExternalEntity> externalGeneralEntities;
    ZnMap<ZnString, ZnString> internalParameterEntities;
    ZnMap<ZnString, ZnXmlPrivate::ExternalParameterEntity> externalParameterEntities;
    std::vector<ZnXmlPrivate::EntityText> entityTextStack;
    // Strict mode: the last instance number given to a general entity text,
    // and the instance the markup being read in content began in.
    unsigned entityInstances = 0;
    unsigned markupEntity = 0;
    // Strict mode: general entities declared within parameter-entity or
    // external text (not declared for a standalone document).
    ZnHash<ZnString, bool> entitiesDeclaredOutside;
    ZnXmlPrivate::ReferenceContext referenceContext = ZnXmlPrivate::ReferenceContext::Content;
    ZnXmlPrivate::PEReferenceContext peReferenceContext = ZnXmlPrivate::PEReferenceContext::DTD;
    // Strict mode, a markup declaration is being read: skipWhitespace takes a
    // parameter-entity reference for its text in external text, and refuses
    // it in the internal subset.
    bool peInMarkup = false;
    // Strict mode: resolvePEReference pushed the text of a reference between
    // declarations, which parseSubsetDecls is to read.
    bool declSepPending = false;
    std::vector<ZnXmlPrivate::SubsetLevel> subsetLevels;
    bool referenceGaveText = false;
    ZnHash<ZnString, int> strippedLengths;
    ZnHash<ZnString, ZnHash<ZnString, int>> referenceCounts;
    ZnHash<ZnString, long long> expandedLengths;
    // Internal general entities declared since the last expansion check.
    std::vector<ZnString> unmeasuredEntities;
    ZnSizeType expandedCharacters = 0; // entity text pushed in this parse
    ZnSizeType sourceCharacters = 0;   // characters of the source's earlier texts (at least)

    void resetForDocument(ZnXmlInputSource *source);

    // ---- parse functions (prolog, markup and names: xml/reader_prolog.cpp)
    bool skipWhitespace();
    bool matchLiteral();
    void setLiteral(const char16_t *literal);
    bool parseProlog();
    bool parseMisc();
    bool parsePI();
    bool parseComment();
    bool parseName();
    bool parseNmtoken();
    bool parseAttribute();
    bool parseAttValue();
    bool reportPI();
    bool reportComment();

    // elements and content (xml/reader_content.cpp)
    bool parseElement();
    bool runElements();
    bool elementPost(ZnXmlPrivate::ElementLevel &level, bool inner);
    bool contentPost(ZnXmlPrivate::ElementLevel &level, bool inner);
    bool flushText();
    bool reportStartTag();
    bool finishEmptyElement();
    // The work after an element's name (pushing it, its attribute list and
    // its namespace context) and after an end tag's name.
    // `known`: the name's entry, when the caller has already found it.
    void openElement(const char16_t *name, ZnSizeType length, const ZnXmlPrivate::NameEntry *known = nullptr);
    // The names the tag memory expects next: the new element's (its level
    // pushed, its parent still innermost in openElements) and the next
    // attribute's; null when it has none.
    const ZnXmlPrivate::NameEntry *rememberedChildName() const noexcept;
    const ZnXmlPrivate::NameEntry *rememberedAttributeName() const noexcept;
    // `known`: the name is already known to be the open element's.
    bool finishEndTag(const char16_t *name, ZnSizeType length, bool known = false);
    bool closeNamespaceScope();
    bool addAttribute();
    // Strict mode: the name of an attribute that is not interned does not
    // repeat one before it in the tag.
    bool checkUniqueAttribute(const ZnXmlPrivate::NameEntry &n);
    // Strict mode with namespace processing: a namespace declaration's
    // prefix and name, and the complete tag's qualified names.
    bool checkNamespaceDeclaration(const ZnXmlPrivate::NameEntry &n, const char16_t *value, ZnSizeType length);
    bool checkTagNamespaces()
    {
        const ZnXmlPrivate::NameEntry &q = openElements.back().name();
        if (q.hasColon)
            return checkTagPrefixes(q);
        if (attributeOrdinal == 0 || prefixedAttributes.empty())
            return true;
        // One prefixed attribute (xml:lang, mostly) bound where it was read.
        if (prefixedAttributes.size() == 1 && !declarationAfterPrefixed) {
            const int record = prefixedAttributes[0].record;
            if (record < attributes.attList.size() && !attributes.attList[record].uri.isEmpty())
                return true;
        }
        return checkTagPrefixes(q);
    }
    bool checkTagPrefixes(const ZnXmlPrivate::NameEntry &element);
    // Empties the attribute list for a tag of the element with this entry
    // index (-1: not interned).
    void clearAttributes(int owner);
    // `blank`: tab, LF and CR of the value become spaces in the record
    // (conforming mode's values read in place).
    void appendAttribute(const ZnString &qname, const ZnString &uri, const ZnString &localName, const char16_t *value,
                         ZnSizeType length, bool blank = false);
    // processName of the namespace support, on a name already split.
    const ZnString &resolveUri(const ZnString &prefix, bool hasColon, bool isAttribute);

    // document type declarations (xml/reader_dtd.cpp)
    bool parseDoctypeDecl();
    bool parseExternalId();
    bool parseMarkupDecl();
    bool parseEntityDecl();
    bool parseEntityValue();
    bool parseNotationDecl();
    bool reportDtdStart();
    // Strict mode: the external subset, and the declarations of texts pushed
    // on the entity text stack with an end marker (xml/reader_dtd.cpp).
    bool parseExternalSubset();
    bool parseSubsetDecls();

    // element and attribute-list declarations (xml/reader_decls.cpp)
    bool parseElementDecl();
    bool parseContentParticle();
    bool parseAttlistDecl();
    bool parseAttType();

    // entities and references (xml/reader_entities.cpp)
    bool parseReference();
    bool resolveReference();
    bool parsePEReference();
    bool resolvePEReference();
    // Strict mode: a parameter-entity reference inside a markup declaration,
    // at its '%'.
    bool expandPEReferenceInMarkup();
    bool pushEntityText(const ZnString &text, const ZnString &name, bool inLiteral, bool parameter = false,
                        bool external = false);
    // Whether the characters being read come, at some level, from a
    // parameter entity's text, or from text loaded through the resolver.
    bool withinParameterText() const noexcept;
    bool withinExternalText() const noexcept;
    // The instance number of the entity text the current character came
    // from; 0 for the document itself.
    unsigned currentEntity() const noexcept
    {
        return entityTextStack.empty() ? 0 : entityTextStack.back().instance;
    }
    // Strict mode's entity checks: an undeclared general entity reference,
    // markup and references that begin in entity text in content, and the
    // end of a tag.
    bool checkUndeclaredReference(const ZnString &name);
    // Inline: they run at every tag of a strict parse, and mostly find the
    // document's own text.
    bool checkMarkupStart()
    {
        markupEntity = currentEntity();
        return entityTextStack.empty() || checkMarkupStartInEntity();
    }
    bool checkMarkupStartInEntity();
    bool checkReferenceStart();
    bool checkTagEnd(const ZnXmlPrivate::ElementLevel &level)
    {
        return (currentEntity() == level.entity && markupEntity == level.entity) || reportEntityCrossing();
    }
    bool reportEntityCrossing();
    bool closeFinishedEntities();
    bool isEntityDeclared(const ZnString &name) const;
    // Whether an earlier declaration of the name takes precedence over a
    // new one of this kind: in the default mode one of either kind does; in
    // strict mode general and parameter entities are apart.
    bool entityAlreadyDeclared(const ZnString &name, bool parameter) const;
    bool checkEntityExpansion(ZnString *message);
    bool loadExternalEntity(const ZnString &publicId, const ZnString &systemId, ZnString *text, bool *stopped);
    // Removes the text declaration at the start of an external entity's
    // text. In strict mode a text that starts with "<?xml" and whitespace
    // must start with a text declaration: otherwise false, with the reason
    // in *message. True in every other case.
    bool stripTextDeclaration(ZnString &text, ZnString *message) const;
};

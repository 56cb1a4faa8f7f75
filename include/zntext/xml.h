// zntext XML reader: a SAX2-style push parser with handler interfaces,
// attribute lists, namespace support and input sources that detect the
// character encoding.
//
// An application derives a handler from ZnXmlDefaultHandler (or implements
// the six interfaces itself), gives it to a ZnXmlSimpleReader together with a
// ZnXmlInputSource, and calls parse(). The reader reports each construct as
// it completes and returns true for a well-formed document, false after the
// first error (reported through ZnXmlErrorHandler::fatalError with the line
// and column, both one-based). parse(source, true) parses incrementally: it
// returns as soon as the available text is used up, and parseContinue()
// resumes exactly where it stopped once the source has more; the events are
// the same as those of one parse of the whole document.
//
// Ownership: the reader owns its state, locator, attribute list and
// namespace support; it never owns handlers or input sources (except those
// an entity resolver hands it, which it deletes). Nesting depth is bounded
// only by memory: nested elements are walked with an explicit stack, so no
// document can exhaust the native stack.
//
// Feature identifiers recognised by ZnXmlSimpleReader (exact comparison):
//   http://xml.org/sax/features/namespaces              default true
//   http://xml.org/sax/features/namespace-prefixes      default false
//   http://zntext.org/xml/features/report-whitespace-only-CharData   default true
//   http://zntext.io/xml/features/report-whitespace-only-CharData    (same feature)
//   http://zntext.org/xml/features/report-start-end-entity           default false
//   http://zntext.io/xml/features/report-start-end-entity            (same feature)
//   http://zntext.io/xml/features/strict-well-formedness             default false
//   http://zntext.org/xml/features/strict-well-formedness            (same feature)
//   http://zntext.io/xml/features/conforming                         default false
//   http://zntext.org/xml/features/conforming                        (same feature)
// (zntext.org is the project's older host, zntext.io the newer one.)
//
// Strict well-formedness: by default the reader checks fewer constraints
// than XML 1.0 (fifth edition) asks for, and callers rely on that. With the
// strict feature on, it also refuses what XML 1.0 and Namespaces in XML 1.0
// forbid, each with a message of its own through fatalError: characters
// outside Char, names outside the fifth edition's name characters,
// undeclared entities where a well-formed document must declare them,
// duplicate attributes, malformed declarations and literals, parameter
// entities where they may not stand, entities that do not nest properly, and
// the namespace constraints. It also reads the external subset of the
// document type declaration through the entity resolver (nothing is read
// without one) and checks it, conditional sections included. A document
// strict mode accepts is accepted by the default mode with the same events,
// except where the default grammar is narrower than XML 1.0's (names outside
// the general-category classes, an apostrophe in a double-quoted public
// identifier, internal subsets with more than two internal parameter
// entities), what the external subset and external parameter entities hold
// (the default mode refuses their conditional sections, for one), and
// entities: strict mode keeps general and parameter entities of one name
// apart, where the default mode lets the first declaration of a name stand
// for both kinds.
//
// Conforming: by default the reader passes text on as read. With the
// conforming feature on (with strict mode or without it) the handlers
// receive what XML 1.0 gives the application: CR LF and lone CR become LF
// wherever text comes from (the document, external entities; not character
// references), across the pieces of an incremental parse too; attribute
// values are normalised by their declared type (whitespace characters as
// written, or in entity text, become spaces, those of character references
// stay; values of the tokenised types also lose leading and trailing spaces
// and runs of spaces become one); the attributes that the attribute-list
// declarations read so far default (the internal subset, and the external
// subset and external parameter entities when strict mode reads them) are
// added after the specified ones, ZnXmlAttributes::isSpecified() telling
// which, a defaulted xmlns or xmlns:* attribute taking part in namespace
// processing as a written one would (its startPrefixMapping and
// endPrefixMapping included); the first declaration of an attribute binds,
// and declarations after a reference to a parameter entity that is not read
// are not taken (unless the document is standalone); public identifiers
// have their whitespace normalised. In every mode each startPrefixMapping
// has its endPrefixMapping after the element's endElement, the empty prefix
// and a prefix bound anew included.
//
// Bounds on hostile input, in every mode: nesting depth costs memory only
// (see Ownership); strict mode checks a tag's attributes for duplicates in time
// linear in their number; each internal entity declaration is measured once,
// by its own text and its references to the entities declared before it, so
// that declarations cost time linear in their total size (10^5 of them take
// a fraction of a second), and an entity whose expansion would exceed 4096
// characters by that measure is refused; entity text expanded during one
// parse may not exceed 100 times the document's characters once it passes
// 2^22 characters ("entity references expand to too much text"); an external
// entity's text is cut at 2^28 characters; entity references nest no deeper
// than the number of entities declared.
//
// Thread rules: a reader, its handlers and its sources are used by one thread
// at a time; distinct readers may run on distinct threads. Failures are never
// thrown.
#pragma once

#include <zntext/core.h>

#include <memory>
#include <string_view>

class ZnIODevice;
class ZnTextDecoder;
class ZnXmlAttributes;
class ZnXmlInputSource;
class ZnXmlLocator;
class ZnXmlParseException;
class ZnXmlSimpleReaderState;

// ---- handler interfaces ---------------------------------------------------
// Every operation but setDocumentLocator and errorString returns true to let
// the parse go on; false stops it, and the reader reports that handler's
// errorString() as the error.

// Receives the content of a document: its start and end, elements with their
// attributes, text, processing instructions, namespace mappings. Returning
// false stops the parse with errorString() as the error.
class ZN_EXPORT ZnXmlContentHandler {
public:
    virtual ~ZnXmlContentHandler();
    virtual void setDocumentLocator(ZnXmlLocator *locator) = 0;
    virtual bool startDocument() = 0;
    virtual bool endDocument() = 0;
    virtual bool startPrefixMapping(const ZnString &prefix, const ZnString &namespaceUri) = 0;
    virtual bool endPrefixMapping(const ZnString &prefix) = 0;
    virtual bool startElement(const ZnString &namespaceUri, const ZnString &localName, const ZnString &qualifiedName,
                              const ZnXmlAttributes &attributes) = 0;
    virtual bool endElement(const ZnString &namespaceUri, const ZnString &localName, const ZnString &qualifiedName) = 0;
    virtual bool characters(const ZnString &text) = 0;
    virtual bool ignorableWhitespace(const ZnString &text) = 0;
    virtual bool processingInstruction(const ZnString &target, const ZnString &data) = 0;
    virtual bool skippedEntity(const ZnString &name) = 0;
    virtual ZnString errorString() const = 0;
};

// Receives warnings, errors and the fatal error that ends a parse, each with
// its line and column.
class ZN_EXPORT ZnXmlErrorHandler {
public:
    virtual ~ZnXmlErrorHandler();
    virtual bool warning(const ZnXmlParseException &exception) = 0;
    virtual bool error(const ZnXmlParseException &exception) = 0;
    virtual bool fatalError(const ZnXmlParseException &exception) = 0;
    virtual ZnString errorString() const = 0;
};

// Receives the notation and unparsed-entity declarations of the DTD.
class ZN_EXPORT ZnXmlDTDHandler {
public:
    virtual ~ZnXmlDTDHandler();
    virtual bool notationDecl(const ZnString &name, const ZnString &publicId, const ZnString &systemId) = 0;
    virtual bool unparsedEntityDecl(const ZnString &name, const ZnString &publicId, const ZnString &systemId,
                                    const ZnString &notation) = 0;
    virtual ZnString errorString() const = 0;
};

// Supplies the input of external entities; the reader deletes the sources it
// is given. Without a resolver nothing external is read.
class ZN_EXPORT ZnXmlEntityResolver {
public:
    virtual ~ZnXmlEntityResolver();
    // May set `source` to a source of the handler's making for the external
    // entity; the reader then owns it and deletes it.
    virtual bool resolveEntity(const ZnString &publicId, const ZnString &systemId, ZnXmlInputSource *&source) = 0;
    virtual ZnString errorString() const = 0;
};

// Receives what the content handler does not see: the DTD's bounds, entity
// boundaries, CDATA sections and comments.
class ZN_EXPORT ZnXmlLexicalHandler {
public:
    virtual ~ZnXmlLexicalHandler();
    virtual bool startDTD(const ZnString &name, const ZnString &publicId, const ZnString &systemId) = 0;
    virtual bool endDTD() = 0;
    virtual bool startEntity(const ZnString &name) = 0;
    virtual bool endEntity(const ZnString &name) = 0;
    virtual bool startCDATA() = 0;
    virtual bool endCDATA() = 0;
    virtual bool comment(const ZnString &text) = 0;
    virtual ZnString errorString() const = 0;
};

// Receives the attribute-list and entity declarations of the DTD.
class ZN_EXPORT ZnXmlDeclHandler {
public:
    virtual ~ZnXmlDeclHandler();
    virtual bool attributeDecl(const ZnString &elementName, const ZnString &attributeName, const ZnString &type,
                               const ZnString &defaultKind, const ZnString &defaultValue) = 0;
    virtual bool internalEntityDecl(const ZnString &name, const ZnString &value) = 0;
    virtual bool externalEntityDecl(const ZnString &name, const ZnString &publicId, const ZnString &systemId) = 0;
    virtual ZnString errorString() const = 0;
};

// Implements all six interfaces with operations that do nothing and return
// true (resolveEntity sets `source` to null); derive and override what you need.
class ZN_EXPORT ZnXmlDefaultHandler : public ZnXmlContentHandler,
                                      public ZnXmlErrorHandler,
                                      public ZnXmlDTDHandler,
                                      public ZnXmlEntityResolver,
                                      public ZnXmlLexicalHandler,
                                      public ZnXmlDeclHandler {
public:
    ZnXmlDefaultHandler();
    ~ZnXmlDefaultHandler() override;

    void setDocumentLocator(ZnXmlLocator *locator) override;
    bool startDocument() override;
    bool endDocument() override;
    bool startPrefixMapping(const ZnString &prefix, const ZnString &namespaceUri) override;
    bool endPrefixMapping(const ZnString &prefix) override;
    bool startElement(const ZnString &namespaceUri, const ZnString &localName, const ZnString &qualifiedName,
                      const ZnXmlAttributes &attributes) override;
    bool endElement(const ZnString &namespaceUri, const ZnString &localName, const ZnString &qualifiedName) override;
    bool characters(const ZnString &text) override;
    bool ignorableWhitespace(const ZnString &text) override;
    bool processingInstruction(const ZnString &target, const ZnString &data) override;
    bool skippedEntity(const ZnString &name) override;
    // "error triggered by consumer"
    ZnString errorString() const override;

    bool warning(const ZnXmlParseException &exception) override;
    bool error(const ZnXmlParseException &exception) override;
    bool fatalError(const ZnXmlParseException &exception) override;

    bool notationDecl(const ZnString &name, const ZnString &publicId, const ZnString &systemId) override;
    bool unparsedEntityDecl(const ZnString &name, const ZnString &publicId, const ZnString &systemId,
                            const ZnString &notation) override;

    bool resolveEntity(const ZnString &publicId, const ZnString &systemId, ZnXmlInputSource *&source) override;

    bool startDTD(const ZnString &name, const ZnString &publicId, const ZnString &systemId) override;
    bool endDTD() override;
    bool startEntity(const ZnString &name) override;
    bool endEntity(const ZnString &name) override;
    bool startCDATA() override;
    bool endCDATA() override;
    bool comment(const ZnString &text) override;

    bool attributeDecl(const ZnString &elementName, const ZnString &attributeName, const ZnString &type,
                       const ZnString &defaultKind, const ZnString &defaultValue) override;
    bool internalEntityDecl(const ZnString &name, const ZnString &value) override;
    bool externalEntityDecl(const ZnString &name, const ZnString &publicId, const ZnString &systemId) override;
};

// Where the reader is: one-based line and column of the character under
// examination (-1 before the first character).
class ZN_EXPORT ZnXmlLocator {
public:
    ZnXmlLocator();
    virtual ~ZnXmlLocator();
    virtual int columnNumber() const = 0;
    virtual int lineNumber() const = 0;
};

// An error report. Copies hold records of their own (whose strings share
// their characters with the original's). Note the argument order: column
// before line.
class ZN_EXPORT ZnXmlParseException {
public:
    explicit ZnXmlParseException(const ZnString &message = ZnString(), int column = -1, int line = -1,
                                 const ZnString &publicId = ZnString(), const ZnString &systemId = ZnString());
    ZnXmlParseException(const ZnXmlParseException &other);
    ZnXmlParseException &operator=(const ZnXmlParseException &other);
    ~ZnXmlParseException();

    ZnString message() const;
    int columnNumber() const;
    int lineNumber() const;
    ZnString publicId() const;
    ZnString systemId() const;

private:
    struct Record;
    Record *d;
};

// ---- attributes and namespaces ----------------------------------------------

// The attributes of one start tag, in document order (the defaulted ones
// after the specified ones). Copies share the list until one of them changes. Attribute types are not stored: type() is
// always "CDATA". An index outside 0..length()-1 gives a null string.
class ZN_EXPORT ZnXmlAttributes {
public:
    ZnXmlAttributes();
    virtual ~ZnXmlAttributes();
    ZnXmlAttributes(const ZnXmlAttributes &) = default;
    ZnXmlAttributes &operator=(const ZnXmlAttributes &) = default;

    // The position of the first attribute with this qualified name (exact,
    // case-sensitive), or -1.
    int index(const ZnString &qualifiedName) const;
    int index(ZnLatin1String qualifiedName) const;
    int index(const char *qualifiedName) const { return index(ZnLatin1String(qualifiedName)); }
    int index(const ZnString &namespaceUri, const ZnString &localPart) const;
    int length() const { return int(attList.size()); }
    int count() const { return length(); }
    ZnString localName(int index) const;
    ZnString qName(int index) const;
    ZnString uri(int index) const;
    ZnString type(int index) const;
    ZnString type(const ZnString &qualifiedName) const;
    ZnString type(const ZnString &namespaceUri, const ZnString &localName) const;
    ZnString value(int index) const;
    ZnString value(const ZnString &qualifiedName) const;
    ZnString value(ZnLatin1String qualifiedName) const;
    ZnString value(const char *qualifiedName) const { return value(ZnLatin1String(qualifiedName)); }
    ZnString value(const ZnString &namespaceUri, const ZnString &localName) const;
    // Whether the attribute was written in the tag (false for one the
    // declarations default, which the conforming feature adds after the
    // specified ones); false for an index outside the list or a name not in it.
    bool isSpecified(int index) const;
    bool isSpecified(const ZnString &qualifiedName) const { return isSpecified(index(qualifiedName)); }

    void clear();
    void append(const ZnString &qualifiedName, const ZnString &namespaceUri, const ZnString &localPart,
                const ZnString &value);

private:
    struct Attribute {
        ZnString qname, uri, localname, value;
        bool specified = true;
    };
    ZnList<Attribute> attList;
    friend class ZnXmlSimpleReaderState;
};

// Prefix-to-namespace bindings of the open elements, as a stack of contexts.
// The "xml" prefix is predeclared. Not copyable.
class ZN_EXPORT ZnXmlNamespaceSupport {
public:
    ZnXmlNamespaceSupport();
    ~ZnXmlNamespaceSupport();
    ZnXmlNamespaceSupport(const ZnXmlNamespaceSupport &) = delete;
    ZnXmlNamespaceSupport &operator=(const ZnXmlNamespaceSupport &) = delete;

    // A null prefix is the empty prefix (the default namespace).
    void setPrefix(const ZnString &prefix, const ZnString &namespaceUri);
    // The first non-empty prefix bound to the URI, or an empty string.
    ZnString prefix(const ZnString &namespaceUri) const;
    // The URI bound to the prefix, or a null string.
    ZnString uri(const ZnString &prefix) const;
    void splitName(const ZnString &qualifiedName, ZnString &prefix, ZnString &localName) const;
    void processName(const ZnString &qualifiedName, bool isAttribute, ZnString &namespaceUri,
                     ZnString &localName) const;
    ZnList<ZnString> prefixes() const;
    ZnList<ZnString> prefixes(const ZnString &namespaceUri) const;

    void pushContext();
    void popContext();
    void reset();

private:
    struct Record;
    Record *d;
    friend class ZnXmlSimpleReaderState;
};

// ---- input source -------------------------------------------------------------

// Text for the reader, one UTF-16 code unit at a time, from a string, from
// raw bytes, or from a device read in blocks of up to 64 KiB (what the
// device has, up to that). Bytes are decoded
// with a codec chosen from a byte-order mark or the first bytes (UTF-8 when
// nothing else is indicated) and then from the encoding declaration.
// next() returns EndOfData once when the text is used up (more may come) and
// fetches more on the call after; EndOfDocument when there is nothing more.
// A U+FFFE in the text is returned as EndOfDocument. Bytes that end the
// document inside a character become one U+FFFD, marked as input the
// decoder could not map (strict reading refuses it), whether the bytes came
// whole or in pieces.
class ZN_EXPORT ZnXmlInputSource {
public:
    static constexpr char16_t EndOfData = 0xfffe;
    static constexpr char16_t EndOfDocument = 0xffff;

    ZnXmlInputSource();
    // The device is not owned, and not opened here (fetchData opens it
    // read-only when it is closed).
    explicit ZnXmlInputSource(ZnIODevice *device);
    virtual ~ZnXmlInputSource();
    ZnXmlInputSource(const ZnXmlInputSource &) = delete;
    ZnXmlInputSource &operator=(const ZnXmlInputSource &) = delete;

    // A source that reads the file in blocks as the parse goes (it owns the
    // file); null when the file cannot be opened for reading.
    static std::unique_ptr<ZnXmlInputSource> fromFile(const ZnString &path);
    // A source of the bytes of a document (copied), decoded as a file's.
    static std::unique_ptr<ZnXmlInputSource> fromBytes(std::string_view bytes);

    virtual void setData(const ZnString &text);
    virtual void setData(const ZnByteArray &bytes);
    virtual void fetchData();
    virtual ZnString data() const;
    virtual ZnChar next();
    virtual void reset();

protected:
    virtual ZnString fromRawData(const ZnByteArray &data, bool beginning = false);

private:
    void init();
    // At the end of the document: the bytes still held (an unfinished
    // character, or fewer than the four that choose the decoder) become
    // text; false when there are none.
    bool finishTruncatedCharacter();
    struct Record;
    Record *d;
    friend class ZnXmlSimpleReaderState;
};

// ---- readers ----------------------------------------------------------------------

// The interface of an XML reader: features, handlers and parse().
class ZN_EXPORT ZnXmlReader {
public:
    virtual ~ZnXmlReader();
    virtual bool feature(const ZnString &name, bool *ok = nullptr) const = 0;
    virtual void setFeature(const ZnString &name, bool value) = 0;
    virtual bool hasFeature(const ZnString &name) const = 0;
    virtual void *property(const ZnString &name, bool *ok = nullptr) const = 0;
    virtual void setProperty(const ZnString &name, void *value) = 0;
    virtual bool hasProperty(const ZnString &name) const = 0;
    virtual void setEntityResolver(ZnXmlEntityResolver *handler) = 0;
    virtual ZnXmlEntityResolver *entityResolver() const = 0;
    virtual void setDTDHandler(ZnXmlDTDHandler *handler) = 0;
    virtual ZnXmlDTDHandler *DTDHandler() const = 0;
    virtual void setContentHandler(ZnXmlContentHandler *handler) = 0;
    virtual ZnXmlContentHandler *contentHandler() const = 0;
    virtual void setErrorHandler(ZnXmlErrorHandler *handler) = 0;
    virtual ZnXmlErrorHandler *errorHandler() const = 0;
    virtual void setLexicalHandler(ZnXmlLexicalHandler *handler) = 0;
    virtual ZnXmlLexicalHandler *lexicalHandler() const = 0;
    virtual void setDeclHandler(ZnXmlDeclHandler *handler) = 0;
    virtual ZnXmlDeclHandler *declHandler() const = 0;
    virtual bool parse(const ZnXmlInputSource &input) = 0;
    virtual bool parse(const ZnXmlInputSource *input) = 0;
};

// The XML reader: parses a ZnXmlInputSource and reports to the handlers set
// on it, in one call or incrementally as the input arrives.
//
//     struct Counter : ZnXmlDefaultHandler {
//         int elements = 0;
//         bool startElement(const ZnString &, const ZnString &, const ZnString &, const ZnXmlAttributes &) override
//         {
//             ++elements;
//             return true;
//         }
//     } counter;
//     ZnXmlInputSource source;
//     source.setData(ZnByteArray("<a><b/></a>"));
//     ZnXmlSimpleReader reader;
//     reader.setContentHandler(&counter);
//     reader.setFeature(ZnString("http://zntext.io/xml/features/strict-well-formedness"), true);
//     bool wellFormed = reader.parse(&source); // counter.elements == 2
class ZN_EXPORT ZnXmlSimpleReader : public ZnXmlReader {
public:
    ZnXmlSimpleReader();
    ~ZnXmlSimpleReader() override;
    ZnXmlSimpleReader(const ZnXmlSimpleReader &) = delete;
    ZnXmlSimpleReader &operator=(const ZnXmlSimpleReader &) = delete;

    bool feature(const ZnString &name, bool *ok = nullptr) const override;
    // An unknown name changes nothing: it is logged as a warning and kept
    // for unknownFeatures().
    void setFeature(const ZnString &name, bool value) override;
    bool hasFeature(const ZnString &name) const override;
    // The names setFeature() was given that the reader does not know, each
    // once, in the order first given (empty when every name was known).
    ZnList<ZnString> unknownFeatures() const;
    // The reader has no properties: null, with *ok false.
    void *property(const ZnString &name, bool *ok = nullptr) const override;
    void setProperty(const ZnString &name, void *value) override;
    bool hasProperty(const ZnString &name) const override;

    void setEntityResolver(ZnXmlEntityResolver *handler) override;
    ZnXmlEntityResolver *entityResolver() const override;
    void setDTDHandler(ZnXmlDTDHandler *handler) override;
    ZnXmlDTDHandler *DTDHandler() const override;
    void setContentHandler(ZnXmlContentHandler *handler) override;
    ZnXmlContentHandler *contentHandler() const override;
    void setErrorHandler(ZnXmlErrorHandler *handler) override;
    ZnXmlErrorHandler *errorHandler() const override;
    void setLexicalHandler(ZnXmlLexicalHandler *handler) override;
    ZnXmlLexicalHandler *lexicalHandler() const override;
    void setDeclHandler(ZnXmlDeclHandler *handler) override;
    ZnXmlDeclHandler *declHandler() const override;

    bool parse(const ZnXmlInputSource &input) override;
    bool parse(const ZnXmlInputSource *input) override;
    // With `incremental`, returns true when the text seen so far was accepted
    // and the source ran dry; call parseContinue() when it has more.
    virtual bool parse(const ZnXmlInputSource *input, bool incremental);
    // false when there is nothing to continue (never parsed, finished,
    // failed, or a non-incremental parse).
    virtual bool parseContinue();

private:
    ZnXmlSimpleReaderState *d;
    friend class ZnXmlSimpleReaderState;
};

// The handler interfaces' destructors, the default handler, the parse
// exception and the locator base. Covered by tests/xml/test_reader.cpp.

#include <zntext/xml.h>

// Provides the out-of-line parts of the handler interfaces, a default handler whose callbacks
// ignore their events and return true, and an exception carrying a message with its position and
// identifiers. A subclass of the default handler overrides just the callbacks it cares about.
// Every exception object owns a heap Record of its own, which is never null, so a copy stays valid
// after the original is gone.
ZnXmlContentHandler::~ZnXmlContentHandler() = default;
ZnXmlErrorHandler::~ZnXmlErrorHandler() = default;
ZnXmlDTDHandler::~ZnXmlDTDHandler() = default;
ZnXmlEntityResolver::~ZnXmlEntityResolver() = default;
ZnXmlLexicalHandler::~ZnXmlLexicalHandler() = default;
ZnXmlDeclHandler::~ZnXmlDeclHandler() = default;

ZnXmlLocator::ZnXmlLocator() = default;
ZnXmlLocator::~ZnXmlLocator() = default;

// ---- parse exception --------------------------------------------------------

struct ZnXmlParseException::Record {
    ZnString message;
    // The constructor fills Record by position, column before line. Both are int, so swapping them
    // in one place would still compile and report wrong positions.
    int column;
    int line;
    ZnString publicId;
    ZnString systemId;
};

ZnXmlParseException::ZnXmlParseException(const ZnString &message, int column, int line, const ZnString &publicId,
                                         const ZnString &systemId)
    : d(new Record{message, column, line, publicId, systemId})
{
}

// Copies the Record, not the pointer: with a shared one, both destructors would delete it.
ZnXmlParseException::ZnXmlParseException(const ZnXmlParseException &other) : d(new Record(*other.d)) {}

ZnXmlParseException &ZnXmlParseException::operator=(const ZnXmlParseException &other)
{
    // Assignment writes into the Record this object already has, so nothing is allocated or freed
    // for it. The test merely spares a self-assignment the work.
    if (this != &other)
        *d = *other.d;
    return *this;
}

ZnXmlParseException::~ZnXmlParseException()
{
    delete d;
}

ZnString ZnXmlParseException::message() const
{
    return d->message;
}

int ZnXmlParseException::columnNumber() const
{
    return d->column;
}

int ZnXmlParseException::lineNumber() const
{
    return d->line;
}

ZnString ZnXmlParseException::publicId() const
{
    return d->publicId;
}

ZnString ZnXmlParseException::systemId() const
{
    return d->systemId;
}

// ---- default handler ----------------------------------------------------------
// The reader compares a handler's virtual entries with these to skip calls
// that would do nothing (xml/vtable_p.h); behaviour is the same either way.

ZnXmlDefaultHandler::ZnXmlDefaultHandler() = default;
ZnXmlDefaultHandler::~ZnXmlDefaultHandler() = default;

// The locator is not kept; a subclass that wants positions during the parse has to store the
// pointer itself.
void ZnXmlDefaultHandler::setDocumentLocator(ZnXmlLocator *) {}
// Returning true here and in the callbacks below raises no objection, so events a subclass leaves
// alone do not get in the way of those it handles.
bool ZnXmlDefaultHandler::startDocument()
{
    return true;
}
bool ZnXmlDefaultHandler::endDocument()
{
    return true;
}
bool ZnXmlDefaultHandler::startPrefixMapping(const ZnString &, const ZnString &)
{
    return true;
}
bool ZnXmlDefaultHandler::endPrefixMapping(const ZnString &)
{
    return true;
}
// The reader may reuse one attribute list for every start tag, so an override that needs the
// attributes later must copy them, not keep the reference.
bool ZnXmlDefaultHandler::startElement(const ZnString &, const ZnString &, const ZnString &, const ZnXmlAttributes &)
{
    return true;
}
bool ZnXmlDefaultHandler::endElement(const ZnString &, const ZnString &, const ZnString &)
{
    return true;
}
bool ZnXmlDefaultHandler::characters(const ZnString &)
{
    return true;
}
bool ZnXmlDefaultHandler::ignorableWhitespace(const ZnString &)
{
    return true;
}
bool ZnXmlDefaultHandler::processingInstruction(const ZnString &, const ZnString &)
{
    return true;
}
bool ZnXmlDefaultHandler::skippedEntity(const ZnString &)
{
    return true;
}

// The text is fixed and does not say which callback refused. A subclass that returns false for a
// reason of its own should override this to give it.
ZnString ZnXmlDefaultHandler::errorString() const
{
    return ZnString(ZnLatin1String("error triggered by consumer"));
}

// warning(), error() and fatalError() all drop the exception unread, so whoever wants its message
// or position has to override them.
bool ZnXmlDefaultHandler::warning(const ZnXmlParseException &)
{
    return true;
}
bool ZnXmlDefaultHandler::error(const ZnXmlParseException &)
{
    return true;
}
bool ZnXmlDefaultHandler::fatalError(const ZnXmlParseException &)
{
    return true;
}

bool ZnXmlDefaultHandler::notationDecl(const ZnString &, const ZnString &, const ZnString &)
{
    return true;
}
bool ZnXmlDefaultHandler::unparsedEntityDecl(const ZnString &, const ZnString &, const ZnString &, const ZnString &)
{
    return true;
}

bool ZnXmlDefaultHandler::resolveEntity(const ZnString &, const ZnString &, ZnXmlInputSource *&source)
{
    // Written even though there is nothing to supply, since the caller's pointer may hold anything
    // before the call. Null together with true means no substitute source, not a failure.
    source = nullptr;
    return true;
}

bool ZnXmlDefaultHandler::startDTD(const ZnString &, const ZnString &, const ZnString &)
{
    return true;
}
bool ZnXmlDefaultHandler::endDTD()
{
    return true;
}
bool ZnXmlDefaultHandler::startEntity(const ZnString &)
{
    return true;
}
bool ZnXmlDefaultHandler::endEntity(const ZnString &)
{
    return true;
}
// With both CDATA markers ignored, a subclass that overrides only characters() cannot tell a
// section's text from ordinary text.
bool ZnXmlDefaultHandler::startCDATA()
{
    return true;
}
bool ZnXmlDefaultHandler::endCDATA()
{
    return true;
}
bool ZnXmlDefaultHandler::comment(const ZnString &)
{
    return true;
}

// A handler that needs declared attribute types must collect them here, because
// ZnXmlAttributes::type() answers "CDATA" whatever was declared.
bool ZnXmlDefaultHandler::attributeDecl(const ZnString &, const ZnString &, const ZnString &, const ZnString &,
                                        const ZnString &)
{
    return true;
}
bool ZnXmlDefaultHandler::internalEntityDecl(const ZnString &, const ZnString &)
{
    return true;
}
bool ZnXmlDefaultHandler::externalEntityDecl(const ZnString &, const ZnString &, const ZnString &)
{
    return true;
}

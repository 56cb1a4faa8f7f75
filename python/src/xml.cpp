// The XML reader for Python: an incremental Parser fed bytes in pieces that
// hands back the events each piece completed, as tuples. zntext/xml.py
// builds parse() (handler methods) and events() (an iterator) on it, so a
// document of any size is read in the memory of one piece and its events.

#include "bindings.h"
#include "pystring.h"

#include <zntext/xml.h>

#include <memory>
#include <string>
#include <vector>

namespace ZnPython {

namespace {

// The constructor of Parser passes these three names to setFeature. They are identifiers and have
// to be spelled as the reader knows them.
const char *const strictFeature = "http://zntext.io/xml/features/strict-well-formedness";
const char *const conformingFeature = "http://zntext.io/xml/features/conforming";
const char *const namespacesFeature = "http://xml.org/sax/features/namespaces";

// One event: its kind and its strings; start tags also carry attributes.
struct Event {
    // Points to a string literal in the handlers below, so the event does not own it.
    const char *kind;
    std::vector<ZnString> fields;
    std::vector<std::pair<ZnString, ZnString>> attributes;
    // Tells a start tag without attributes, which still delivers an empty dict, from the events
    // that have no place for one.
    bool hasAttributes = false;
};

// Records the reader's events (with the GIL released: no Python here).
class Collector : public ZnXmlDefaultHandler {
public:
    std::vector<Event> events;
    // Holds the first fatal error. While it is empty, none has been recorded, and line and column
    // are -1.
    ZnString error;
    int line = -1, column = -1;

    bool startPrefixMapping(const ZnString &prefix, const ZnString &uri) override
    {
        return add("start_prefix_mapping", {prefix, uri});
    }
    bool endPrefixMapping(const ZnString &prefix) override { return add("end_prefix_mapping", {prefix}); }
    bool startElement(const ZnString &uri, const ZnString &localName, const ZnString &qualifiedName,
                      const ZnXmlAttributes &attributes) override
    {
        // The qualified name goes first, before uri and localName, because take puts the
        // attributes straight after the first field.
        Event event{"start_element", {qualifiedName, uri, localName}, {}, true};
        // Names and values are stored in the event itself, as it is turned into Python objects
        // only after the reader has returned.
        for (int i = 0; i < attributes.length(); ++i)
            event.attributes.emplace_back(attributes.qName(i), attributes.value(i));
        events.push_back(std::move(event));
        return true;
    }
    bool endElement(const ZnString &uri, const ZnString &localName, const ZnString &qualifiedName) override
    {
        return add("end_element", {qualifiedName, uri, localName});
    }
    bool characters(const ZnString &text) override { return add("characters", {text}); }
    bool ignorableWhitespace(const ZnString &text) override { return add("ignorable_whitespace", {text}); }
    bool processingInstruction(const ZnString &target, const ZnString &data) override
    {
        return add("processing_instruction", {target, data});
    }
    bool skippedEntity(const ZnString &name) override { return add("skipped_entity", {name}); }
    bool startDTD(const ZnString &name, const ZnString &publicId, const ZnString &systemId) override
    {
        return add("start_dtd", {name, publicId, systemId});
    }
    bool endDTD() override { return add("end_dtd", {}); }
    bool startCDATA() override { return add("start_cdata", {}); }
    bool endCDATA() override { return add("end_cdata", {}); }
    bool comment(const ZnString &text) override { return add("comment", {text}); }
    bool fatalError(const ZnXmlParseException &exception) override
    {
        // Only the first error is kept, so that a later one cannot replace its message and
        // position.
        if (error.isEmpty()) {
            error = exception.message();
            line = exception.lineNumber();
            column = exception.columnNumber();
        }
        return false;
    }

private:
    // Returns true so that the reader goes on. Only fatalError answers false.
    bool add(const char *kind, std::vector<ZnString> fields)
    {
        events.push_back(Event{kind, std::move(fields), {}, false});
        return true;
    }
};

// Joins a reader to a Collector: feed and close run the reader, which fills the collector, and
// take turns the result into Python tuples. The reader is given pointers to the collector and the
// source beside it, so a Parser must stay at its address.
class Parser {
public:
    Parser(bool strict, bool namespaces, bool conforming)
    {
        reader.setFeature(ZnString(strictFeature), strict);
        reader.setFeature(ZnString(conformingFeature), conforming);
        reader.setFeature(ZnString(namespacesFeature), namespaces);
        reader.setContentHandler(&collector);
        reader.setErrorHandler(&collector);
        reader.setLexicalHandler(&collector);
    }

    py::list feed(const py::bytes &data)
    {
        // Set by close and also by a failed piece, so no more input is accepted after an error.
        if (finished)
            throw py::value_error("the parser was closed");
        char *bytes = nullptr;
        Py_ssize_t size = 0;
        PyBytes_AsStringAndSize(data.ptr(), &bytes, &size);
        if (size == 0)
            return py::list(); // an empty piece would end the document
        bool ok;
        {
            // Large pieces are parsed with the GIL released, which works because the collector
            // handles no Python objects. The block ends before take, which does need the GIL.
            OptionalUnlock unlock(size > unlockedAbove);
            source.setData(ZnByteArray(bytes, size));
            // The first piece starts the reader in incremental mode, and each later one continues
            // from where it stopped.
            ok = started ? reader.parseContinue() : reader.parse(&source, true);
            started = true;
        }
        return take(ok);
    }

    // Says that the document ends; the events that completes.
    py::list close()
    {
        // A second close, or a close after an error, is harmless and yields no events.
        if (finished)
            return py::list();
        // Set before the parse, so the parser counts as closed even if this last step fails.
        finished = true;
        bool ok;
        {
            // Without any earlier piece the source is given empty data, so that an empty document
            // still goes through the reader and gets its verdict.
            if (!started)
                source.setData(ZnByteArray());
            // Continuing without new data marks the end of the document. If nothing was fed, the
            // reader has to be started first, and it continues only if that start succeeded.
            ok = started ? reader.parseContinue() : reader.parse(&source, true) && reader.parseContinue();
        }
        return take(ok);
    }

private:
    py::list take(bool ok)
    {
        py::list out;
        for (const Event &event : collector.events) {
            // One slot for the kind, one for each field and one for a start tag's dict:
            // start_element has 3 + 1 + 1 = 5 slots, end_dtd has 1.
            py::tuple tuple(event.fields.size() + 1 + (event.hasAttributes ? 1 : 0));
            tuple[0] = py::str(event.kind);
            std::size_t i = 1;
            if (!event.fields.empty())
                tuple[i++] = toPython(event.fields[0]);
            // The dict takes slot 2, which gives a start tag the order kind, qualified name,
            // attributes, uri, local name.
            if (event.hasAttributes) {
                py::dict attributes;
                for (const auto &[name, value] : event.attributes)
                    attributes[toPython(name)] = toPython(value);
                tuple[i++] = attributes;
            }
            for (std::size_t field = 1; field < event.fields.size(); ++field)
                tuple[i++] = toPython(event.fields[field]);
            out.append(tuple);
        }
        // Done before the error check, so that no event is handed out twice and memory holds the
        // events of one piece only.
        collector.events.clear();
        if (!ok) {
            finished = true;
            // The reader may fail without having called fatalError, in which case a general
            // message is used.
            const std::string message =
                collector.error.isEmpty() ? std::string("the document is not well-formed")
                                          : collector.error.toUtf8().toStdString();
            // The events completed before the error travel with the exception as its last
            // argument, so the caller can still use them. The class is looked up only now, since
            // zntext/xml.py is itself built on this module.
            py::object error = py::module_::import("zntext.xml").attr("ParseError")(message, collector.line,
                                                                                    collector.column, out);
            // The finished instance is made Python's pending error, which error_already_set then
            // picks up and carries out.
            PyErr_SetObject(error.get_type().ptr(), error.ptr());
            throw py::error_already_set();
        }
        return out;
    }

    ZnXmlSimpleReader reader;
    ZnXmlInputSource source;
    Collector collector;
    bool started = false;
    bool finished = false;
};

} // namespace

void bindXml(py::module_ &m)
{
    py::class_<Parser>(m, "XmlParser",
                       "An incremental XML parser: feed() bytes in pieces, close() at the end; each returns the "
                       "events it completed as tuples (kind, ...).")
        .def(py::init<bool, bool, bool>(), py::arg("strict") = true, py::arg("namespaces") = true,
             py::arg("conforming") = true)
        .def("feed", &Parser::feed, py::arg("data"))
        .def("close", &Parser::close);
}

} // namespace ZnPython

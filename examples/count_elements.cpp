// count_elements: parses an XML file with the SAX handler interface and
// prints how many elements, attributes and UTF-16 units of text it holds, or
// where it stops being well-formed.
//
//   count_elements [--strict] FILE     e.g. count_elements data/catalogue.xml
//
// --strict turns on strict well-formedness: every constraint of XML 1.0 and
// its namespaces is checked, where the default mode checks fewer.
// Exit status: 0 well-formed, 1 not well-formed, 2 usage errors.

#include <zntext/xml.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

namespace {

// One handler for the content and the errors: ZnXmlDefaultHandler does
// nothing for what is not overridden.
class Counter : public ZnXmlDefaultHandler {
public:
    long long elements = 0, attributes = 0, textUnits = 0;
    std::map<std::string, long long> byName;
    std::string error;

    bool startElement(const ZnString &, const ZnString &localName, const ZnString &,
                      const ZnXmlAttributes &atts) override
    {
        ++elements;
        attributes += atts.length();
        ++byName[localName.toStdString()];
        return true; // false would stop the parse
    }
    bool characters(const ZnString &text) override
    {
        textUnits += text.size();
        return true;
    }
    bool fatalError(const ZnXmlParseException &e) override
    {
        error =
            std::to_string(e.lineNumber()) + ":" + std::to_string(e.columnNumber()) + ": " + e.message().toStdString();
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    const bool strict = argc == 3 && std::strcmp(argv[1], "--strict") == 0;
    if (argc != 2 && !strict) {
        std::fprintf(stderr, "usage: %s [--strict] FILE\n", argv[0]);
        return 2;
    }
    const char *path = argv[argc - 1];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open %s\n", argv[0], path);
        return 2;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The source detects the encoding from a byte-order mark or the XML
    // declaration; the bytes are handed over as they are.
    ZnXmlInputSource source;
    source.setData(ZnByteArray(bytes));
    Counter counter;
    ZnXmlSimpleReader reader;
    reader.setContentHandler(&counter);
    reader.setErrorHandler(&counter);
    reader.setFeature("http://zntext.io/xml/features/strict-well-formedness", strict);
    if (!reader.parse(&source)) {
        std::cerr << path << ":" << counter.error << "\n";
        return 1;
    }
    std::cout << counter.elements << " elements, " << counter.attributes << " attributes, " << counter.textUnits
              << " UTF-16 units of text" << (strict ? " (strict)" : "") << "\n";
    for (const auto &[name, count] : counter.byName)
        std::cout << "  " << name << ": " << count << "\n";
    return 0;
}

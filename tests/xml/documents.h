// Documents shared by the XML test files.
#pragma once

#include <string>
#include <vector>

namespace ZnXmlTest {

// The short documents of the event and error tables (tests/xml/test_reader.cpp).
std::vector<std::string> sampleDocuments();
// The documents of the DTD and entity tables (tests/xml/test_dtd.cpp).
std::vector<std::string> dtdDocuments();

} // namespace ZnXmlTest

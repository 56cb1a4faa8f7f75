// Every JSON document of the shared corpora: the parser's verdicts on the
// conformance suite, and text -> tree -> block -> tree round trips.

#include <zntext/binaryjson.h>

#include "corpora.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ZnJsonDocument parse(const std::string &text, ZnJsonParseError *error)
{
    return ZnJsonDocument::fromJson(ZnByteArrayView(text.data(), ZnSizeType(text.size())), error);
}

} // namespace

TEST(JsonCorpora, ConformanceSuiteVerdicts)
{
    // y_ files must parse (unless their top level is a scalar, which the
    // tree refuses by design); n_ files must be refused; i_ files may go
    // either way but must not crash.
    ZN_REQUIRE_CORPUS("json/JSONTestSuite/test_parsing");
    const fs::path dir = znCorpusPath("json/JSONTestSuite/test_parsing");
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int accepted = 0, refused = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        ZnJsonParseError error;
        ZnJsonDocument doc = parse(readFile(e.path()), &error);
        if (name[0] == 'y') {
            EXPECT_TRUE(!doc.isNull() || error.error == ZnJsonParseError::NotAContainer)
                << error.errorString().toStdString();
        } else if (name[0] == 'n') {
            EXPECT_TRUE(doc.isNull());
        }
        EXPECT_EQ(doc.isNull(), error.error != ZnJsonParseError::NoError);
        (doc.isNull() ? refused : accepted)++;
    }
    EXPECT_GT(accepted, 80);
    EXPECT_GT(refused, 180);
}

TEST(JsonCorpora, EveryAcceptedDocumentRoundTripsThroughABlock)
{
    ZN_REQUIRE_CORPUS("json");
    const fs::path root = znCorpusPath("json");
    int roundTrips = 0;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".json")
            continue;
        SCOPED_TRACE(e.path().string());
        ZnJsonDocument doc = parse(readFile(e.path()), nullptr);
        if (doc.isNull())
            continue;
        ZnByteArray block = ZnBinaryJson::toBinaryData(doc);
        if (doc.isEmpty()) {
            EXPECT_TRUE(block.isEmpty()); // an empty top level makes no block
            continue;
        }
        ASSERT_FALSE(block.isEmpty());
        EXPECT_EQ(ZnBinaryJson::fromBinaryData(block), doc);
        EXPECT_EQ(ZnBinaryJson::fromBinaryData(block, ZnBinaryJson::SkipValidation), doc);
        // Writing the tree as text and reading it back gives the same tree.
        EXPECT_EQ(ZnJsonDocument::fromJson(doc.toJson(ZnJsonDocument::Compact)), doc);
        EXPECT_EQ(ZnJsonDocument::fromJson(doc.toJson(ZnJsonDocument::Indented)), doc);
        ++roundTrips;
    }
    EXPECT_GT(roundTrips, 100);
}

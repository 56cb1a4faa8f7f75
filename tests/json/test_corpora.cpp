// Every JSON document of the shared corpora: the parser's verdicts on the
// conformance suite, and text -> tree -> block -> tree round trips.

#include <zntext/binaryjson.h>

#include "corpora.h"
#include "corelib/json_p.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

struct PathCounts {
    int fast = 0;    // taken by the fast parser, with the checked parser's tree
    int checked = 0; // left to the checked parser
};

// The fast parser takes a text only when the checked parser takes it too and
// builds the same tree (compared through the block, so that the sign of a
// zero and the bits of every number count); fromJson's verdict, offset and
// message are the checked parser's.
void expectSameResultOnBothPaths(const std::string &text, PathCounts *counts)
{
    const ZnByteArrayView view(text.data(), ZnSizeType(text.size()));
    ZnJsonParseError checkedError;
    const ZnJsonDocument checked = ZnJsonPrivate::parseChecked(view, &checkedError);
    ZnJsonDocument fast;
    if (ZnJsonPrivate::parseFast(view, &fast)) {
        ++counts->fast;
        ASSERT_FALSE(checked.isNull()) << checkedError.errorString().toStdString();
        EXPECT_EQ(fast, checked);
        EXPECT_EQ(ZnBinaryJson::toBinaryData(fast), ZnBinaryJson::toBinaryData(checked));
    } else {
        ++counts->checked;
    }
    ZnJsonParseError error;
    EXPECT_EQ(ZnJsonDocument::fromJson(view, &error), checked);
    EXPECT_EQ(error.error, checkedError.error);
    EXPECT_EQ(error.offset, checkedError.offset);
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
        // The one-pass writer and the builders lay the block out alike.
        int size = 0;
        char *built = doc.isObject() ? ZnBinaryJsonObject::buildFrom(doc.object()).takeBlock(&size)
                                     : ZnBinaryJsonArray::buildFrom(doc.array()).takeBlock(&size);
        EXPECT_EQ(ZnByteArray(built, size), block);
        std::free(built);
        EXPECT_EQ(ZnBinaryJson::fromBinaryData(block), doc);
        EXPECT_EQ(ZnBinaryJson::fromBinaryData(block, ZnBinaryJson::SkipValidation), doc);
        // Writing the tree as text and reading it back gives the same tree.
        EXPECT_EQ(ZnJsonDocument::fromJson(doc.toJson(ZnJsonDocument::Compact)), doc);
        EXPECT_EQ(ZnJsonDocument::fromJson(doc.toJson(ZnJsonDocument::Indented)), doc);
        ++roundTrips;
    }
    EXPECT_GT(roundTrips, 100);
}

TEST(JsonCorpora, BothParsersAgreeOnEveryDocument)
{
    ZN_REQUIRE_CORPUS("json");
    const fs::path root = znCorpusPath("json");
    PathCounts counts;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".json")
            continue;
        SCOPED_TRACE(e.path().string());
        expectSameResultOnBothPaths(readFile(e.path()), &counts);
    }
    // Every y_ file with a container at the top, and the benchmark documents.
    EXPECT_GT(counts.fast, 100);
    std::printf("fast path %d, checked path %d\n", counts.fast, counts.checked);
}

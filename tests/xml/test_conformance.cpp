// The W3C XML conformance suite (../shared/corpora/xmlconf): the manifests are
// read with our own reader, every XML 1.0 test is parsed with a resolver that
// loads external entities relative to the test file, and the figures (per
// collection and type: accepted, rejected; for tests with an expected output:
// how many match the canonical form) are compared with the committed baseline
// tests/xml/conformance_baseline.txt. A figure that gets worse fails the test;
// ZN_UPDATE_BASELINE=1 rewrites the baseline. The table is printed either way.
//
// The reader does not validate, so every valid and invalid test should be
// accepted and every not-wf test rejected; where the reader's documented
// behaviour accepts a not-wf document (it checks no character ranges, no
// name characters beyond the general categories, normalises no line ends or
// attribute values, and reads no external subset), the figures show it.

#include <zntext/xml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

const std::string suiteDir = std::string(ZN_SHARED_DIR) + "/corpora/xmlconf/";

std::string readFile(const std::string &path, bool *ok = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    if (ok)
        *ok = bool(in);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string dirOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Loads SYSTEM identifiers relative to a base folder; nothing outside the suite.
struct FileResolver : ZnXmlDefaultHandler {
    std::string base;
    bool resolveEntity(const ZnString &, const ZnString &systemId, ZnXmlInputSource *&source) override
    {
        source = nullptr;
        const std::string id = systemId.toStdString();
        if (id.empty() || id.find("..") != std::string::npos || id.find("://") != std::string::npos)
            return true;
        bool ok = false;
        const std::string bytes = readFile(base + id, &ok);
        if (!ok)
            return true;
        source = new ZnXmlInputSource;
        source->setData(ZnByteArray(bytes.data(), ZnSizeType(bytes.size())));
        return true;
    }
};

struct SuiteTest {
    std::string collection, id, type, file, output, version, recommendation, edition;
};

// Reads the master manifest; TEST elements land in `tests` with their files
// resolved through the xml:base attributes of the enclosing elements.
struct ManifestReader : FileResolver {
    std::vector<SuiteTest> tests;
    std::vector<std::string> bases;
    std::vector<std::string> collections;
    bool startElement(const ZnString &, const ZnString &, const ZnString &q, const ZnXmlAttributes &a) override
    {
        const std::string name = q.toStdString();
        const std::string xmlBase = a.value("xml:base").toStdString();
        bases.push_back((bases.empty() ? std::string() : bases.back()) + xmlBase);
        if (name == "TESTCASES")
            collections.push_back(collections.empty() ? a.value("PROFILE").toStdString() : collections.front());
        if (name == "TEST") {
            SuiteTest t;
            t.collection = collections.empty() ? "?" : collections.back();
            t.id = a.value("ID").toStdString();
            t.type = a.value("TYPE").toStdString();
            t.file = suiteDir + bases.back() + a.value("URI").toStdString();
            const ZnString out = a.value("OUTPUT");
            if (!out.isEmpty())
                t.output = suiteDir + bases.back() + out.toStdString();
            t.version = a.value("VERSION").toStdString();
            t.recommendation = a.value("RECOMMENDATION").toStdString();
            t.edition = a.value("EDITION").toStdString();
            tests.push_back(t);
        }
        return true;
    }
    bool endElement(const ZnString &, const ZnString &, const ZnString &q) override
    {
        bases.pop_back();
        if (q == ZnString("TESTCASES") && collections.size() > 1)
            collections.pop_back();
        else if (q == ZnString("TESTCASES") && collections.size() == 1)
            collections.clear();
        return true;
    }
};

// The canonical form of the suite's expected outputs.
struct Canon : FileResolver {
    std::string out;
    void escape(const ZnString &s)
    {
        for (char c : s.toUtf8().view()) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
            }
        }
    }
    bool startElement(const ZnString &, const ZnString &, const ZnString &q, const ZnXmlAttributes &a) override
    {
        out += "<" + q.toStdString();
        std::vector<int> order(std::size_t(a.length()));
        for (int i = 0; i < a.length(); ++i)
            order[std::size_t(i)] = i;
        std::stable_sort(order.begin(), order.end(), [&a](int x, int y) { return a.qName(x) < a.qName(y); });
        for (int i : order) {
            out += " " + a.qName(i).toStdString() + "=\"";
            escape(a.value(i));
            out += "\"";
        }
        out += ">";
        return true;
    }
    bool endElement(const ZnString &, const ZnString &, const ZnString &q) override
    {
        out += "</" + q.toStdString() + ">";
        return true;
    }
    bool characters(const ZnString &t) override
    {
        escape(t);
        return true;
    }
    bool processingInstruction(const ZnString &t, const ZnString &d) override
    {
        if (t != ZnString("xml"))
            out += "<?" + t.toStdString() + " " + d.toStdString() + "?>";
        return true;
    }
};

struct Figures {
    int accepted = 0, rejected = 0, canonMatch = 0, canonTotal = 0;
};

TEST(XmlConformance, SuiteFiguresDoNotGetWorse)
{
    ManifestReader manifest;
    manifest.base = suiteDir;
    ZnXmlSimpleReader reader;
    reader.setContentHandler(&manifest);
    reader.setEntityResolver(&manifest);
    const std::string master = readFile(suiteDir + "xmlconf.xml");
    ASSERT_FALSE(master.empty());
    ZnXmlInputSource source;
    source.setData(ZnByteArray(master.data(), ZnSizeType(master.size())));
    ASSERT_TRUE(reader.parse(&source));
    ASSERT_GT(manifest.tests.size(), 1000u);

    std::map<std::string, Figures> figures; // "collection|type"
    for (const SuiteTest &t : manifest.tests) {
        // XML 1.0 only: the 1.1 tests and those for earlier editions alone are left out.
        if (t.version == "1.1" || t.recommendation.find("1.1") != std::string::npos ||
            (!t.edition.empty() && t.edition.find('5') == std::string::npos))
            continue;
        bool ok = false;
        const std::string bytes = readFile(t.file, &ok);
        if (!ok)
            continue;
        Canon canon;
        canon.base = dirOf(t.file);
        ZnXmlSimpleReader r;
        r.setFeature(ZnString("http://xml.org/sax/features/namespaces"), false);
        r.setContentHandler(&canon);
        r.setEntityResolver(&canon);
        ZnXmlInputSource s;
        s.setData(ZnByteArray(bytes.data(), ZnSizeType(bytes.size())));
        const bool accepted = r.parse(&s);
        Figures &f = figures[t.collection + "|" + t.type];
        ++(accepted ? f.accepted : f.rejected);
        if (!t.output.empty()) {
            ++f.canonTotal;
            bool have = false;
            const std::string expected = readFile(t.output, &have);
            if (accepted && have && expected == canon.out)
                ++f.canonMatch;
        }
    }

    std::string table = "collection|type|accepted|rejected|canon-match|canon-total\n";
    Figures total[4];
    const char *types[4] = {"valid", "invalid", "not-wf", "error"};
    for (const auto &kv : figures) {
        table += kv.first + "|" + std::to_string(kv.second.accepted) + "|" + std::to_string(kv.second.rejected) + "|" +
                 std::to_string(kv.second.canonMatch) + "|" + std::to_string(kv.second.canonTotal) + "\n";
        const std::string type = kv.first.substr(kv.first.rfind('|') + 1);
        for (int i = 0; i < 4; ++i)
            if (type == types[i]) {
                total[i].accepted += kv.second.accepted;
                total[i].rejected += kv.second.rejected;
                total[i].canonMatch += kv.second.canonMatch;
                total[i].canonTotal += kv.second.canonTotal;
            }
    }
    for (int i = 0; i < 4; ++i)
        table += std::string("all|") + types[i] + "|" + std::to_string(total[i].accepted) + "|" +
                 std::to_string(total[i].rejected) + "|" + std::to_string(total[i].canonMatch) + "|" +
                 std::to_string(total[i].canonTotal) + "\n";
    std::printf("%s", table.c_str());

    const std::string baselinePath = std::string(ZN_SOURCE_DIR) + "/tests/xml/conformance_baseline.txt";
    const char *update = std::getenv("ZN_UPDATE_BASELINE");
    if (update && std::string(update) == "1") {
        std::ofstream(baselinePath, std::ios::binary) << table;
        return;
    }
    bool have = false;
    std::istringstream baseline(readFile(baselinePath, &have));
    ASSERT_TRUE(have) << "no baseline; run with ZN_UPDATE_BASELINE=1";
    std::string line;
    std::getline(baseline, line);
    std::map<std::string, std::vector<int>> now;
    {
        std::istringstream current(table);
        std::getline(current, line);
        while (std::getline(current, line)) {
            std::vector<std::string> cells;
            std::stringstream ls(line);
            for (std::string c; std::getline(ls, c, '|');)
                cells.push_back(c);
            now[cells[0] + "|" + cells[1]] = {std::stoi(cells[2]), std::stoi(cells[3]), std::stoi(cells[4])};
        }
    }
    while (std::getline(baseline, line)) {
        std::vector<std::string> cells;
        std::stringstream ls(line);
        for (std::string c; std::getline(ls, c, '|');)
            cells.push_back(c);
        ASSERT_EQ(cells.size(), 6u) << line;
        const std::string key = cells[0] + "|" + cells[1];
        ASSERT_TRUE(now.count(key)) << key;
        const std::vector<int> &n = now[key];
        const bool wantAccept = cells[1] == "valid" || cells[1] == "invalid";
        if (wantAccept)
            EXPECT_GE(n[0], std::stoi(cells[2])) << key << ": fewer accepted";
        else if (cells[1] == "not-wf")
            EXPECT_GE(n[1], std::stoi(cells[3])) << key << ": fewer rejected";
        EXPECT_GE(n[2], std::stoi(cells[4])) << key << ": fewer canonical matches";
    }
}

} // namespace

// The W3C XML conformance suite (the corpora's xmlconf/): the manifests are
// read with our own reader, every XML 1.0 test is parsed with a resolver that
// loads external entities relative to the test file, and the results are held
// against two things:
//
// - the reviewed list of departures (tests/xml/conformance_departures.h): a
//   non-validating reader must accept every valid and invalid test, reject
//   every not-wf test and, for a test with an expected output, produce it in
//   the suite's canonical form; every test that does otherwise must be listed
//   there, by id, with the reason, and every listed test must still behave as
//   listed (a fixed test is taken off the list);
// - the committed figures tests/xml/conformance_baseline.txt (per collection
//   and type: accepted, rejected, canonical outputs matched): no figure may get
//   worse. ZN_UPDATE_BASELINE=1 rewrites the baseline.
//
// Both run again with the reader's strict well-formedness feature on, with
// their own kinds of departure and tests/xml/conformance_strict_baseline.txt,
// and a third time with strict and conforming together (line ends,
// attribute values and defaulted attributes as XML 1.0 gives them), whose
// canonical outputs are held against the list too, with
// tests/xml/conformance_conforming_baseline.txt.
//
// For investigation, ZN_CONFORMANCE_REPORT=FILE (ZN_CONFORMANCE_STRICT_REPORT
// and ZN_CONFORMANCE_CONFORMING_REPORT for the other modes) writes one line per test (id, collection, type, result,
// message, canonical status) and
// ZN_CONFORMANCE_OUTPUTS=DIR writes each canonical output that differs to
// DIR/<id>; the table of figures is printed either way. Nothing of the suite
// is kept in this tree: it is read from the corpora at test time.

#include "corpora.h"
#include "xml/conformance_departures.h"

#include <zntext/xml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

using ZnXmlConformance::Departure;
using ZnXmlConformance::DepartureGroup;

const std::string suiteDir = znCorpusPath("xmlconf/");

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

// Removes "." and "dir/.." segments; false when ".." would leave the root.
bool normalise(const std::string &path, std::string *out)
{
    std::vector<std::string> parts;
    std::stringstream ss(path);
    for (std::string p; std::getline(ss, p, '/');) {
        if (p.empty() || p == ".")
            continue;
        if (p == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else {
            parts.push_back(p);
        }
    }
    out->clear();
    for (const std::string &p : parts)
        *out += "/" + p;
    return true;
}

// Loads relative SYSTEM identifiers from a base folder, never outside the
// suite and never by URL.
struct FileResolver : ZnXmlDefaultHandler {
    std::string base;
    bool resolveEntity(const ZnString &, const ZnString &systemId, ZnXmlInputSource *&source) override
    {
        source = nullptr;
        const std::string id = systemId.toStdString();
        std::string path, root;
        if (id.empty() || id.find(':') != std::string::npos || id[0] == '/' || !normalise(base + id, &path) ||
            !normalise(suiteDir, &root) || path.compare(0, root.size() + 1, root + "/") != 0)
            return true;
        bool ok = false;
        const std::string bytes = readFile(path, &ok);
        if (!ok)
            return true;
        source = new ZnXmlInputSource;
        source->setData(ZnByteArray(bytes.data(), ZnSizeType(bytes.size())));
        return true;
    }
};

struct SuiteTest {
    std::string collection, id, type, file, output, version, recommendation, edition, namespaces;
};

// Reads the master manifest. A TEST's files are taken relative to the folder
// of the manifest that holds it (one xml:base of the master manifest names a
// folder the files are not in), and that folder names its collection.
struct ManifestReader : FileResolver {
    std::vector<SuiteTest> tests;
    std::map<std::string, std::string> entityFiles; // entity name -> system identifier
    std::string manifestDir;                        // folder of the manifest being read
    bool externalEntityDecl(const ZnString &name, const ZnString &, const ZnString &systemId) override
    {
        entityFiles[name.toStdString()] = systemId.toStdString();
        return true;
    }
    bool startEntity(const ZnString &name) override
    {
        const auto it = entityFiles.find(name.toStdString());
        if (it != entityFiles.end())
            manifestDir = dirOf(it->second);
        return true;
    }
    bool startElement(const ZnString &, const ZnString &, const ZnString &q, const ZnXmlAttributes &a) override
    {
        if (q != ZnString("TEST"))
            return true;
        SuiteTest t;
        t.collection = manifestDir.empty() ? std::string(".") : manifestDir.substr(0, manifestDir.size() - 1);
        t.id = a.value("ID").toStdString();
        t.type = a.value("TYPE").toStdString();
        t.file = suiteDir + manifestDir + a.value("URI").toStdString();
        const ZnString out = a.value("OUTPUT");
        if (!out.isEmpty())
            t.output = suiteDir + manifestDir + out.toStdString();
        t.version = a.value("VERSION").toStdString();
        t.recommendation = a.value("RECOMMENDATION").toStdString();
        t.edition = a.value("EDITION").toStdString();
        t.namespaces = a.value("NAMESPACE").toStdString();
        tests.push_back(t);
        return true;
    }
};

// The suite's canonical form: the notations, when there are any, in a
// document type declaration of their own, then the elements with their
// attributes sorted by name, character data and processing instructions, with
// & < > " TAB LF CR escaped. Mirrors `zntext xml canon`, which leaves out the
// notations.
struct Canon : FileResolver {
    std::string out;
    std::string rootName;
    std::map<std::string, std::string> notations;
    std::string error;
    bool inDocument = false;
    bool inDtd = false;

    void escape(const ZnString &s)
    {
        const ZnByteArray utf8 = s.toUtf8(); // kept alive over the loop
        for (char c : utf8.view()) {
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
    bool startDTD(const ZnString &name, const ZnString &, const ZnString &) override
    {
        rootName = name.toStdString();
        inDtd = true;
        return true;
    }
    bool endDTD() override
    {
        inDtd = false;
        return true;
    }
    bool notationDecl(const ZnString &name, const ZnString &publicId, const ZnString &systemId) override
    {
        std::string d = "<!NOTATION " + name.toStdString();
        if (!publicId.isNull()) {
            d += " PUBLIC '" + publicId.toStdString() + "'";
            if (!systemId.isNull())
                d += " '" + systemId.toStdString() + "'";
        } else {
            d += " SYSTEM '" + systemId.toStdString() + "'";
        }
        notations.emplace(name.toStdString(), d + ">\n");
        return true;
    }
    void beginDocument()
    {
        if (inDocument)
            return;
        inDocument = true;
        if (notations.empty())
            return;
        out += "<!DOCTYPE " + rootName + " [\n";
        for (const auto &n : notations)
            out += n.second;
        out += "]>\n";
    }
    bool startElement(const ZnString &, const ZnString &, const ZnString &q, const ZnXmlAttributes &a) override
    {
        beginDocument();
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
        if (t == ZnString("xml"))
            return true;
        if (!inDtd)
            beginDocument();
        out += "<?" + t.toStdString() + " " + d.toStdString() + "?>";
        return true;
    }
    bool fatalError(const ZnXmlParseException &e) override
    {
        error =
            std::to_string(e.lineNumber()) + ":" + std::to_string(e.columnNumber()) + ": " + e.message().toStdString();
        return true;
    }
};

struct Figures {
    int accepted = 0, rejected = 0, canonMatch = 0, canonTotal = 0;
};

bool inScope(const SuiteTest &t)
{
    // XML 1.0, fifth edition: the 1.1 tests and those for earlier editions alone are left out.
    return t.version != "1.1" && t.recommendation.find("1.1") == std::string::npos &&
           (t.edition.empty() || t.edition.find('5') != std::string::npos);
}

std::vector<SuiteTest> readManifests()
{
    ManifestReader manifest;
    manifest.base = suiteDir;
    ZnXmlSimpleReader reader;
    reader.setFeature(ZnString("http://zntext.io/xml/features/report-start-end-entity"), true);
    reader.setContentHandler(&manifest);
    reader.setEntityResolver(&manifest);
    reader.setLexicalHandler(&manifest);
    reader.setDeclHandler(&manifest);
    const std::string master = readFile(suiteDir + "xmlconf.xml");
    ZnXmlInputSource source;
    source.setData(ZnByteArray(master.data(), ZnSizeType(master.size())));
    if (master.empty() || !reader.parse(&source))
        return {};
    return manifest.tests;
}

std::string row(const std::string &key, const Figures &f)
{
    return key + "|" + std::to_string(f.accepted) + "|" + std::to_string(f.rejected) + "|" +
           std::to_string(f.canonMatch) + "|" + std::to_string(f.canonTotal) + "\n";
}

std::vector<std::string> cells(const std::string &line)
{
    std::vector<std::string> c;
    std::stringstream ls(line);
    for (std::string s; std::getline(ls, s, '|');)
        c.push_back(s);
    return c;
}

TEST(XmlConformance, DepartureListIsConsistent)
{
    std::set<std::string> seen;
    for (const DepartureGroup &g : ZnXmlConformance::departureGroups()) {
        EXPECT_FALSE(std::string(g.reason).empty());
        for (const Departure &d : g.tests) {
            EXPECT_TRUE(seen.insert(std::string(d.id) + "|" + char('0' + int(g.kind))).second)
                << d.id << " is listed twice for the same result";
            EXPECT_FALSE(std::string(d.note).empty()) << d.id;
        }
    }
}

// One run of the suite in one mode: the figures table, the report lines, and
// the departures found that are not listed (`unexpected`) or listed and not
// found (`stale`).
struct SuiteRun {
    std::string table, report;
    std::vector<std::string> unexpected, stale;
};

enum class Mode { Default, Strict, Conforming };

SuiteRun runSuite(const std::vector<SuiteTest> &tests, Mode mode)
{
    using ZnXmlConformance::Kind;
    using ZnXmlConformance::modeOf;
    const Kind rejectedKind = mode == Mode::Default  ? Kind::Rejected
                              : mode == Mode::Strict ? Kind::StrictRejected
                                                     : Kind::ConformingRejected;
    const Kind notWfKind = mode == Mode::Default  ? Kind::NotWfAccepted
                           : mode == Mode::Strict ? Kind::StrictNotWfAccepted
                                                  : Kind::ConformingNotWfAccepted;
    const bool canonListed = mode != Mode::Strict;
    const Kind canonKind = mode == Mode::Default ? Kind::CanonDiffers : Kind::ConformingCanonDiffers;

    // id -> kinds listed for it, of this mode
    std::map<std::string, std::set<Kind>> listed;
    for (const DepartureGroup &g : ZnXmlConformance::departureGroups())
        if (int(modeOf(g.kind)) == int(mode))
            for (const Departure &d : g.tests)
                listed[d.id].insert(g.kind);
    std::set<std::string> present;

    SuiteRun run;
    std::map<std::string, Figures> figures; // "collection|type"
    for (const SuiteTest &t : tests) {
        if (!inScope(t))
            continue;
        present.insert(t.id);
        bool ok = false;
        const std::string bytes = readFile(t.file, &ok);
        if (!ok) {
            ADD_FAILURE() << t.id << ": cannot read " << t.file;
            continue;
        }
        Canon canon;
        canon.base = dirOf(t.file);
        ZnXmlSimpleReader r;
        r.setFeature(ZnString("http://xml.org/sax/features/namespaces"), t.namespaces != "no");
        r.setFeature(ZnString("http://xml.org/sax/features/namespace-prefixes"), true);
        r.setFeature(ZnString("http://zntext.io/xml/features/strict-well-formedness"), mode != Mode::Default);
        r.setFeature(ZnString("http://zntext.io/xml/features/conforming"), mode == Mode::Conforming);
        r.setContentHandler(&canon);
        r.setEntityResolver(&canon);
        r.setDTDHandler(&canon);
        r.setLexicalHandler(&canon);
        r.setErrorHandler(&canon);
        ZnXmlInputSource s;
        s.setData(ZnByteArray(bytes.data(), ZnSizeType(bytes.size())));
        const bool accepted = r.parse(&s);
        Figures &f = figures[t.collection + "|" + t.type];
        ++(accepted ? f.accepted : f.rejected);

        std::string canonStatus = "-";
        bool canonDiffers = false;
        if (!t.output.empty()) {
            ++f.canonTotal;
            bool have = false;
            const std::string expected = readFile(t.output, &have);
            if (!have)
                ADD_FAILURE() << t.id << ": cannot read " << t.output;
            if (accepted && expected == canon.out) {
                ++f.canonMatch;
                canonStatus = "match";
            } else if (accepted) {
                canonDiffers = true;
                canonStatus = "differs";
                if (const char *dir = std::getenv("ZN_CONFORMANCE_OUTPUTS"))
                    std::ofstream(std::string(dir) + "/" + t.id, std::ios::binary) << canon.out;
            } else {
                canonStatus = "not-compared";
            }
        }

        // The departures of this test, each to be found in the list. Canonical
        // outputs are held against the list in the default and conforming modes.
        const std::string where = t.id + " (" + t.type + ", " + t.file.substr(suiteDir.size()) + ")";
        std::set<Kind> departs;
        const bool shouldAccept = t.type == "valid" || t.type == "invalid";
        if (shouldAccept && !accepted) {
            departs.insert(rejectedKind);
            if (!listed[t.id].count(rejectedKind))
                run.unexpected.push_back(where + ": rejected: " + canon.error);
        }
        if (t.type == "not-wf" && accepted) {
            departs.insert(notWfKind);
            if (!listed[t.id].count(notWfKind))
                run.unexpected.push_back(where + ": accepted");
        }
        if (canonDiffers && canonListed) {
            departs.insert(canonKind);
            if (!listed[t.id].count(canonKind))
                run.unexpected.push_back(where + ": canonical output differs from " + t.output.substr(suiteDir.size()));
        }
        for (Kind k : listed[t.id])
            if (!departs.count(k))
                run.stale.push_back(where + ": listed as " + ZnXmlConformance::kindName(k) + ", but " +
                                    (accepted ? "accepted" : "rejected: " + canon.error) +
                                    (canonStatus == "-" ? "" : ", canonical output " + canonStatus));
        run.report += t.id + "\t" + t.collection + "\t" + t.type + "\t" + (accepted ? "accepted" : "rejected") + "\t" +
                      canon.error + "\t" + canonStatus + "\n";
    }
    for (const auto &kv : listed)
        if (!kv.second.empty() && !present.count(kv.first))
            run.stale.push_back(kv.first + ": listed but not a test of the suite's XML 1.0 set");

    run.table = "collection|type|accepted|rejected|canon-match|canon-total\n";
    const char *types[4] = {"valid", "invalid", "not-wf", "error"};
    Figures total[4];
    for (const auto &kv : figures) {
        run.table += row(kv.first, kv.second);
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
        run.table += row(std::string("all|") + types[i], total[i]);
    return run;
}

// Holds a run's figures against its committed baseline (or rewrites it).
void checkAgainstBaseline(const SuiteRun &run, const std::string &baselineFile)
{
    const std::string baselinePath = std::string(ZN_SOURCE_DIR) + "/tests/xml/" + baselineFile;
    const char *update = std::getenv("ZN_UPDATE_BASELINE");
    if (update && std::string(update) == "1") {
        std::ofstream(baselinePath, std::ios::binary) << run.table;
        return;
    }
    bool have = false;
    std::istringstream baseline(readFile(baselinePath, &have));
    ASSERT_TRUE(have) << "no baseline " << baselineFile << "; run with ZN_UPDATE_BASELINE=1";
    std::map<std::string, std::vector<int>> now;
    std::istringstream current(run.table);
    std::string line;
    std::getline(current, line);
    while (std::getline(current, line)) {
        const std::vector<std::string> c = cells(line);
        now[c[0] + "|" + c[1]] = {std::stoi(c[2]), std::stoi(c[3]), std::stoi(c[4]), std::stoi(c[5])};
    }
    std::getline(baseline, line);
    while (std::getline(baseline, line)) {
        const std::vector<std::string> c = cells(line);
        ASSERT_EQ(c.size(), 6u) << line;
        const std::string key = c[0] + "|" + c[1];
        ASSERT_TRUE(now.count(key)) << baselineFile << ": " << key << ": no such collection and type any more";
        const std::vector<int> &n = now[key];
        if (c[1] == "valid" || c[1] == "invalid") {
            EXPECT_GE(n[0], std::stoi(c[2])) << baselineFile << ": " << key << ": fewer accepted";
        } else if (c[1] == "not-wf") {
            EXPECT_GE(n[1], std::stoi(c[3])) << baselineFile << ": " << key << ": fewer rejected";
        }
        EXPECT_GE(n[2], std::stoi(c[4])) << baselineFile << ": " << key << ": fewer canonical matches";
        EXPECT_EQ(n[3], std::stoi(c[5])) << baselineFile << ": " << key << ": a different number of expected outputs";
    }
}

void runAndCheck(Mode mode)
{
    ZN_REQUIRE_CORPUS("xmlconf/xmlconf.xml");
    const std::vector<SuiteTest> tests = readManifests();
    ASSERT_GT(tests.size(), 2000u) << "the suite's manifests could not be read from " << suiteDir;
    const SuiteRun run = runSuite(tests, mode);
    const char *const names[] = {"default", "strict", "conforming"};
    const char *const reports[] = {"ZN_CONFORMANCE_REPORT", "ZN_CONFORMANCE_STRICT_REPORT",
                                   "ZN_CONFORMANCE_CONFORMING_REPORT"};
    const char *const baselines[] = {"conformance_baseline.txt", "conformance_strict_baseline.txt",
                                     "conformance_conforming_baseline.txt"};
    if (const char *path = std::getenv(reports[int(mode)]))
        std::ofstream(path, std::ios::binary) << run.report;
    std::printf("%s mode\n%s", names[int(mode)], run.table.c_str());
    for (const std::string &u : run.unexpected)
        ADD_FAILURE() << "not in the departure list: " << u;
    for (const std::string &s : run.stale)
        ADD_FAILURE() << "listed departure no longer occurs (take it off the list): " << s;
    checkAgainstBaseline(run, baselines[int(mode)]);
}

TEST(XmlConformance, SuiteResultsAreListedAndFiguresDoNotGetWorse)
{
    runAndCheck(Mode::Default);
}

// Strict mode reads the external subset through the resolver and refuses
// every not-wf test but those listed with their reasons.
TEST(XmlConformance, StrictModeResultsAreListedAndFiguresDoNotGetWorse)
{
    runAndCheck(Mode::Strict);
}

// Strict and conforming together: canonical outputs as the suite gives them.
TEST(XmlConformance, ConformingModeResultsAreListedAndFiguresDoNotGetWorse)
{
    runAndCheck(Mode::Conforming);
}

} // namespace

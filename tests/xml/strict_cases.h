// Tables of small documents for the reader's strict well-formedness mode:
// each broken document is refused in strict mode with its own message, and
// the default mode treats it as the reader always has; each sound document
// is accepted in both modes with the same events.
#pragma once

#include "xml/recorder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ZnXmlTest {

inline const ZnString &strictFeature()
{
    static const ZnString name("http://zntext.io/xml/features/strict-well-formedness");
    return name;
}

// Serves external entities from memory, by system identifier.
struct MemoryResolver : Recorder {
    std::map<std::string, std::string> files;
    bool resolveEntity(const ZnString &, const ZnString &systemId, ZnXmlInputSource *&source) override
    {
        source = nullptr;
        const auto it = files.find(systemId.toStdString());
        if (it != files.end()) {
            source = new ZnXmlInputSource;
            source->setData(ZnByteArray(it->second.data(), ZnSizeType(it->second.size())));
        }
        return true;
    }
};

struct StrictOptions {
    bool namespaces = true;
    std::map<std::string, std::string> files; // external entities by system identifier
};

// A reader in the mode asked for, every handler recording, with the files
// as external entities.
struct StrictRun {
    ZnXmlSimpleReader reader;
    MemoryResolver recorder;
    StrictRun(bool strict, const StrictOptions &options)
    {
        reader.setFeature(ZnString("http://xml.org/sax/features/namespaces"), options.namespaces);
        reader.setFeature(strictFeature(), strict);
        recorder.files = options.files;
        installAll(reader, recorder);
    }
    Outcome outcome(bool ok) const { return {ok, recorder.events, recorder.errorMessage}; }
};

// One parse of the bytes (a byte-order mark or encoding declaration chooses
// the encoding, as for a file).
inline Outcome parseBytes(const std::string &bytes, bool strict, const StrictOptions &options = {})
{
    StrictRun run(strict, options);
    ZnXmlInputSource source;
    source.setData(ZnByteArray(bytes.data(), ZnSizeType(bytes.size())));
    return run.outcome(run.reader.parse(&source));
}

// An incremental parse of the UTF-8 text in the pieces that start at the
// cuts (see feedPieces).
inline Outcome parseInPieces(const std::string &doc, const std::vector<ZnSizeType> &cuts, bool strict,
                             const StrictOptions &options = {})
{
    StrictRun run(strict, options);
    ZnXmlInputSource source;
    const ZnString text = ZnString::fromUtf8(doc.data(), ZnSizeType(doc.size()));
    return run.outcome(feedPieces(run.reader, source, text, cuts));
}

// The same in pieces of `step` units.
inline Outcome parseInSteps(const std::string &doc, ZnSizeType step, bool strict, const StrictOptions &options = {})
{
    return parseInPieces(doc, cutsEvery(step, ZnString::fromUtf8(doc.data(), ZnSizeType(doc.size())).size()), strict,
                         options);
}

struct StrictCase {
    const char *constraint; // what the document breaks, in a few words
    std::string document;
    const char *message; // strict mode's message; "line:column: message" when it has a ':' in front
    bool defaultAccepts; // what the default mode does with it
};

// Each case is refused in strict mode with its message; the default mode
// accepts it or refuses it as the case says.
inline void expectStrictRefusals(const std::vector<StrictCase> &cases, const StrictOptions &options = {})
{
    for (const StrictCase &c : cases) {
        SCOPED_TRACE(std::string(c.constraint) + ": " + c.document);
        const Outcome strict = parseBytes(c.document, true, options);
        EXPECT_FALSE(strict.ok);
        const std::string message = c.message;
        if (!message.empty() && message[0] == ':') {
            EXPECT_EQ(strict.error, message.substr(1));
        } else {
            const std::size_t colon = strict.error.find(": ");
            EXPECT_EQ(colon == std::string::npos ? strict.error : strict.error.substr(colon + 2), message);
        }
        EXPECT_EQ(parseBytes(c.document, false, options).ok, c.defaultAccepts);
    }
}

// Each document is accepted in strict mode with the events of the default mode.
inline void expectStrictAcceptsAsDefault(const std::vector<std::string> &documents, const StrictOptions &options = {})
{
    for (const std::string &d : documents) {
        SCOPED_TRACE(d);
        const Outcome strict = parseBytes(d, true, options);
        EXPECT_TRUE(strict.ok) << strict.error;
        const Outcome plain = parseBytes(d, false, options);
        EXPECT_TRUE(plain.ok) << plain.error;
        EXPECT_EQ(strict.events, plain.events);
    }
}

} // namespace ZnXmlTest

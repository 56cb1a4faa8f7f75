// The private record of ZnXmlInputSource, shared with the reader, which reads
// the text in place when the source's next() is the one defined here.
#pragma once

#include <zntext/codecs.h>
#include <zntext/xml.h>

#include <memory>

struct ZnXmlInputSource::Record {
    ZnIODevice *device = nullptr;            // not owned; null for string and byte sources
    std::unique_ptr<ZnIODevice> ownedDevice; // the file of a source made by fromFile
    ZnString text;                           // the current text
    int position = 0;                        // index of the unit next() returns next
    int length = 0;                          // units in text
    bool endOfDataReported = false;          // next() returned EndOfData: the next call fetches first
    ZnTextDecoder *decoder = nullptr;        // owned; kept between blocks
    ZnByteArray declarationBytes;            // raw blocks decoded while looking, the current one excepted
    ZnString declarationText;                // text decoded while looking, the current block included
    bool lookingForDeclaration = true;
    bool fetchReadBytes = false; // the last fetch read bytes (which may all wait in the decoder)
    // Where the text the last fromRawData made holds the first character
    // that stands for input its decoder could not map (a U+FFFD); -1: none.
    int decodedInvalidAt = -1;
    // The same for text (a strict reader refuses that character); -1: none.
    int invalidFrom = -1;
    // The first bytes, fewer than the four that choose the decoder, while
    // more may come; finalBytes: they are all there will be.
    ZnByteArray signatureBytes;
    bool finalBytes = false;
    // The text is what the end of the document left in the decoder: after
    // it the document ends.
    bool finished = false;
    // Set by a conforming reader: next() turns CR LF and lone CR in each
    // text into LF before it hands out the text's first unit (the reader
    // then reads the text in place); crPending: the last text ended in CR,
    // so an LF that starts the next is dropped.
    bool normaliseLineEnds = false;
    bool crPending = false;
    bool textNormalised = false;
};

namespace ZnXmlPrivate {

// Turns CR LF and lone CR into LF from `from` on; *crPending says whether
// the text before ended in CR and is set to whether this one does. Returns
// the number of units removed before `mark` (a position in the text).
ZnSizeType normaliseLineEnds(ZnString &text, ZnSizeType from, bool *crPending, ZnSizeType mark = -1);

} // namespace ZnXmlPrivate

namespace ZnXmlPrivate {

// The encoding-declaration scan over the text decoded so far: the encoding
// name (empty when none is found) and whether the search should go on over
// the next block.
ZnString scanEncodingDeclaration(ZnStringView text, bool *moreText);

// The MIB number of the first decoder for data starting with these bytes.
int firstDecoderMib(const char *data, ZnSizeType size);

// Whether every U+FFFD the decoder gives stands for input it could not map
// (counted or not): its encoding has no way of writing U+FFFD.
bool replacesOnlyWithFffd(const ZnTextDecoder *decoder);

} // namespace ZnXmlPrivate

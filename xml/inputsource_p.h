// The private record of ZnXmlInputSource, shared with the reader, which reads
// the text in place when the source's next() is the one defined here.
#pragma once

#include <zntext/codecs.h>
#include <zntext/xml.h>

struct ZnXmlInputSource::Record {
    ZnIODevice *device = nullptr;     // not owned; null for string and byte sources
    ZnString text;                    // the current text
    int position = 0;                 // index of the unit next() returns next
    int length = 0;                   // units in text
    bool endOfDataReported = false;   // next() returned EndOfData: the next call fetches first
    ZnTextDecoder *decoder = nullptr; // owned; kept between blocks
    ZnByteArray declarationBytes;     // raw blocks decoded while looking, the current one excepted
    ZnString declarationText;         // text decoded while looking, the current block included
    bool lookingForDeclaration = true;
    bool fetchReadBytes = false; // the last fetch read bytes (which may all wait in the decoder)
    // The last fromRawData met input its decoder could not map.
    bool decodeMetInvalid = false;
    // The first U+FFFD of text when its bytes held input the decoder could
    // not map (which a strict reader refuses there); -1 otherwise.
    int invalidFrom = -1;
};

namespace ZnXmlPrivate {

// The encoding-declaration scan over the text decoded so far: the encoding
// name (empty when none is found) and whether the search should go on over
// the next block.
ZnString scanEncodingDeclaration(ZnStringView text, bool *moreText);

// The MIB number of the first decoder for data starting with these bytes.
int firstDecoderMib(const char *data, ZnSizeType size);

} // namespace ZnXmlPrivate

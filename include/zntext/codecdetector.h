// zntext content detection: names the codec of unlabelled bytes.
//
// A ZnTextCodecDetector is fed the bytes of one stream in blocks of any size
// and can answer after any of them; the answer depends only on the bytes,
// never on where the blocks were cut. It decides in two passes:
//   - structure, over every byte: a byte-order mark, then small byte-class
//     machines for UTF-8, UTF-16/32, ISO-2022-JP and the East Asian
//     multi-byte codecs; a codec under which the bytes are ill-formed is out;
//   - statistics, over the first statisticsLimit bytes: each remaining
//     codec's decoding (by the codec itself) is scored against language
//     models, character pairs for the alphabetic scripts and character
//     frequencies for Chinese, Japanese and Korean.
// Every 4 KiB of the window, readings that have fallen hopelessly behind
// (256 bits) are dropped. Memory stays the same whatever the input's length.
//
// Codecs that read the bytes seen alike (windows-1252 and ISO-8859-1 on text
// without 0x80-0x9F, GBK and GB2312 on GB2312 text) are one reading: it is
// reported once, by its likeliest codec. A UTF-16 or UTF-32 byte-order mark
// names the UTF-16 or UTF-32 codec, which takes the byte order from the mark
// and leaves the mark out of the text; a UTF-8 mark names UTF-8.
//
// isSure() says when more input is unlikely to change the answer (usually
// within a few kilobytes of non-ASCII text). A stream is then decoded from its
// first byte: makeDecoder() gives a decoder for the answer, and the caller
// hands it the bytes already fed before the rest.
#pragma once

#include <zntext/codecs.h>

#include <memory>

class ZN_EXPORT ZnTextCodecDetector {
public:
    // Bytes after this offset are checked for structure only.
    static constexpr ZnSizeType statisticsLimit = 64 * 1024;

    ZnTextCodecDetector();
    ~ZnTextCodecDetector();
    ZnTextCodecDetector(const ZnTextCodecDetector &) = delete;
    ZnTextCodecDetector &operator=(const ZnTextCodecDetector &) = delete;

    void feed(const char *data, ZnSizeType size);
    void feed(const ZnByteArray &ba) { feed(ba.constData(), ba.size()); }
    void reset();

    ZnSizeType bytesFed() const;
    bool isSure() const;
    // The likeliest codecs for the bytes so far, best first, one per reading;
    // confidences sum to at most 1. Empty before the first byte.
    ZnList<ZnCodecCandidate> candidates(int maximum = 5) const;
    // The best candidate, or `defaultCodec` when there is none.
    ZnTextCodec *codec(ZnTextCodec *defaultCodec = nullptr) const;
    // A decoder (made with new) for codec(defaultCodec), or null when there
    // is none; it has seen no byte yet.
    ZnTextDecoder *makeDecoder(ZnTextCodec *defaultCodec = nullptr,
                               ZnTextCodec::ConversionFlags flags = ZnTextCodec::Default) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// ZnJsonDocument::fromJson: the fast parser (corelib/jsonfastparser.cpp)
// first; the text it does not take goes through the SAX interface of
// RapidJSON (iterative mode, so its stack use does not grow with nesting),
// which gives our own depth limit, error offsets and messages.
// Covered by tests/json/test_jsondocument.cpp.

#include "jsontreebuilder_p.h"

// RapidJSON's stack (rapidjson/internal/stack.h) adds an offset to its null
// pointer before its first allocation, only to compare the result; clang's
// UBSan reports that. Its functions are left out of that one check.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

bool ZnJsonPrivate::convertNumber(const char *s, std::size_t n, double *value)
{
    double d = 0;
    const std::from_chars_result r = std::from_chars(s, s + n, d);
    if (r.ec == std::errc::result_out_of_range) {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        const std::string text(s, n);
        d = strtod_l(text.c_str(), nullptr, c);
        if (std::isinf(d))
            return false;
    } else if (r.ec != std::errc() || r.ptr != s + n) {
        return false;
    }
    *value = d;
    return true;
}

namespace {

// RapidJSON's SAX events into the shared tree builder. Numbers arrive as
// their checked text (the parser's own conversion reads outside its tables
// for some long mantissas with large exponents).
struct TreeHandler : ZnJsonPrivate::TreeBuilder {
    bool Null() { return add(ZnJsonValue(ZnJsonValue::Null)); }
    bool Bool(bool b) { return add(ZnJsonValue(b)); }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool) { return number(s, n); }
    bool Int(int i) { return add(ZnJsonValue(double(i))); }
    bool Uint(unsigned i) { return add(ZnJsonValue(double(i))); }
    bool Int64(std::int64_t i) { return add(ZnJsonValue(double(i))); }
    bool Uint64(std::uint64_t i) { return add(ZnJsonValue(double(i))); }
    bool Double(double d) { return add(ZnJsonValue(d)); }
    bool String(const char *s, rapidjson::SizeType n, bool)
    {
        return add(ZnJsonValue(ZnJsonPrivate::utf8String(s, n)));
    }
    bool Key(const char *s, rapidjson::SizeType n, bool)
    {
        key(s, n);
        return true;
    }
    bool StartObject() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return closeObject(); }
    bool StartArray() { return open(false); }
    bool EndArray(rapidjson::SizeType) { return closeArray(); }
};

ZnJsonParseError::ParseError mapError(rapidjson::ParseErrorCode code)
{
    using E = ZnJsonParseError;
    switch (code) {
    case rapidjson::kParseErrorNone:
        return E::NoError;
    case rapidjson::kParseErrorDocumentEmpty:
        return E::EmptyDocument;
    case rapidjson::kParseErrorDocumentRootNotSingular:
        return E::GarbageAtEnd;
    case rapidjson::kParseErrorObjectMissName:
        return E::MissingName;
    case rapidjson::kParseErrorObjectMissColon:
        return E::MissingNameSeparator;
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
        return E::UnterminatedObject;
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
        return E::UnterminatedArray;
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
    case rapidjson::kParseErrorStringEscapeInvalid:
        return E::IllegalEscapeSequence;
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
        return E::IllegalSurrogate;
    case rapidjson::kParseErrorStringMissQuotationMark:
        return E::UnterminatedString;
    case rapidjson::kParseErrorStringInvalidEncoding:
        return E::IllegalUTF8String;
    case rapidjson::kParseErrorNumberTooBig:
    case rapidjson::kParseErrorNumberMissFraction:
    case rapidjson::kParseErrorNumberMissExponent:
        return E::IllegalNumber;
    default:
        return E::IllegalValue;
    }
}

} // namespace

ZnJsonDocument ZnJsonDocument::fromJson(ZnByteArrayView json, ZnJsonParseError *error)
{
    ZnJsonDocument document;
    if (ZnJsonPrivate::parseFast(json, &document)) {
        if (error)
            *error = ZnJsonParseError();
        return document;
    }
    return ZnJsonPrivate::parseChecked(json, error);
}

ZnJsonDocument ZnJsonPrivate::parseChecked(ZnByteArrayView json, ZnJsonParseError *error)
{
    ZnJsonParseError scratch;
    ZnJsonParseError &err = error ? *error : scratch;
    err = ZnJsonParseError();

    const char *data = json.isNull() ? "" : json.data();
    std::size_t size = std::size_t(json.size());
    // The parser counts string lengths in 32 bits.
    if (size >= std::numeric_limits<rapidjson::SizeType>::max()) {
        err.error = ZnJsonParseError::DocumentTooLarge;
        return ZnJsonDocument();
    }
    // A UTF-8 byte-order mark may start the text; offsets still count it.
    std::size_t skipped = 0;
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        skipped = 3;

    rapidjson::MemoryStream stream(data + skipped, size - skipped);
    TreeHandler handler;
    rapidjson::Reader reader;
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);

    if (result.IsError()) {
        err.offset = ZnSizeType(result.Offset() + skipped);
        if (result.Code() == rapidjson::kParseErrorTermination && handler.stop == TreeHandler::TooDeep) {
            err.error = ZnJsonParseError::DeepNesting; // at the bracket that opens one level too many
        } else if (result.Code() == rapidjson::kParseErrorTermination && handler.stop == TreeHandler::BadNumber) {
            err.error = ZnJsonParseError::IllegalNumber; // at the start of the number
        } else if (result.Code() == rapidjson::kParseErrorTermination) {
            err.error = ZnJsonParseError::NotAContainer; // at the start of the scalar
            std::size_t start = skipped;
            while (start < size && std::strchr(" \t\n\r", data[start]) && data[start])
                ++start;
            err.offset = ZnSizeType(start);
        } else
            err.error = mapError(result.Code());
        return ZnJsonDocument();
    }
    // The stream reads a zero byte as its end; anything after one is garbage.
    if (stream.Tell() + skipped != size) {
        err.offset = ZnSizeType(stream.Tell() + skipped);
        err.error = ZnJsonParseError::GarbageAtEnd;
        return ZnJsonDocument();
    }
    return handler.root.isObject() ? ZnJsonDocument(handler.root.toObject()) : ZnJsonDocument(handler.root.toArray());
}

ZnString ZnJsonParseError::errorString() const
{
    switch (error) {
    case NoError:
        return ZnString("no error");
    case EmptyDocument:
        return ZnString("the document is empty");
    case GarbageAtEnd:
        return ZnString("text follows the top-level value");
    case IllegalValue:
        return ZnString("illegal value");
    case MissingName:
        return ZnString("a quoted member name is expected");
    case MissingNameSeparator:
        return ZnString("':' is expected after a member name");
    case UnterminatedObject:
        return ZnString("',' or '}' is expected in an object");
    case UnterminatedArray:
        return ZnString("',' or ']' is expected in an array");
    case IllegalNumber:
        return ZnString("illegal number");
    case IllegalEscapeSequence:
        return ZnString("illegal escape sequence");
    case IllegalSurrogate:
        return ZnString("a \\u escape leaves a surrogate unpaired");
    case IllegalUTF8String:
        return ZnString("the text is not valid UTF-8");
    case UnterminatedString:
        return ZnString("unterminated string");
    case DeepNesting:
        return ZnString("containers are nested too deeply");
    case NotAContainer:
        return ZnString("the top-level value is not an object or an array");
    case DocumentTooLarge:
        return ZnString("the document is too large");
    }
    return ZnString("unknown error");
}

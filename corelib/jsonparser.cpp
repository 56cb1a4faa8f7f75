// ZnJsonDocument::fromJson: JSON text to a tree through the SAX interface of
// RapidJSON (iterative mode, so its stack use does not grow with nesting),
// with our own depth limit, error offsets and messages.
// Covered by tests/json/test_jsondocument.cpp.

#include "json_p.h"
#include "jsonkeycache_p.h"

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

using ZnJsonPrivate::Access;
using ZnJsonPrivate::KeyCache;
using ZnJsonPrivate::Member;
using ZnJsonPrivate::ObjectData;

namespace {

// Builds the tree bottom-up: each open container is a frame; arrays grow in
// place, object members collect in a scratch list per depth (reused across
// objects) and are sorted once when the object closes.
class TreeHandler {
public:
    enum Stop { None, TooDeep, Scalar, BadNumber };

    bool Null() { return add(ZnJsonValue(ZnJsonValue::Null)); }
    bool Bool(bool b) { return add(ZnJsonValue(b)); }
    // Numbers arrive as their checked text and are converted here, correctly
    // rounded and independent of the locale (the parser's own conversion
    // reads outside its tables for some long mantissas with large exponents).
    bool RawNumber(const char *s, rapidjson::SizeType n, bool)
    {
        double d = 0;
        const std::from_chars_result r = std::from_chars(s, s + n, d);
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as the nearest representable value (0 or a
            // subnormal); overflow is refused.
            static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
            const std::string text(s, n);
            d = strtod_l(text.c_str(), nullptr, c);
            if (std::isinf(d)) {
                stop = BadNumber;
                return false;
            }
        } else if (r.ec != std::errc() || r.ptr != s + n) {
            stop = BadNumber;
            return false;
        }
        return add(ZnJsonValue(d));
    }
    bool Int(int i) { return add(ZnJsonValue(double(i))); }
    bool Uint(unsigned i) { return add(ZnJsonValue(double(i))); }
    bool Int64(std::int64_t i) { return add(ZnJsonValue(double(i))); }
    bool Uint64(std::uint64_t i) { return add(ZnJsonValue(double(i))); }
    bool Double(double d) { return add(ZnJsonValue(d)); }
    bool String(const char *s, rapidjson::SizeType n, bool)
    {
        return add(ZnJsonValue(ZnString::fromUtf8(s, ZnSizeType(n))));
    }
    bool Key(const char *s, rapidjson::SizeType n, bool)
    {
        frames.back().key = keys.get(s, n, [&] { return ZnString::fromUtf8(s, ZnSizeType(n)); });
        return true;
    }
    bool StartObject() { return open(true); }
    bool EndObject(rapidjson::SizeType)
    {
        std::vector<Member> &m = scratch[frames.size() - 1];
        frames.pop_back();
        sortMembers(m);
        ObjectData *o = ZnJsonPrivate::allocateObjectData(m.size());
        for (Member &member : m)
            new (o->data() + o->size++) Member{std::move(member.key), std::move(member.value)};
        m.clear();
        return add(Access::fromObjectData(o));
    }
    bool StartArray() { return open(false); }
    bool EndArray(rapidjson::SizeType)
    {
        ZnJsonArray a = std::move(frames.back().array);
        frames.pop_back();
        return add(ZnJsonValue(std::move(a)));
    }

    Stop stop = None;
    ZnJsonValue root = ZnJsonValue(ZnJsonValue::Undefined);

private:
    struct Frame {
        bool isObject;
        ZnJsonArray array; // the elements so far, for an array
        ZnString key;      // the name of the member whose value comes next, for an object
    };

    bool open(bool isObject)
    {
        if (frames.size() >= std::size_t(ZnJsonDocument::MaximumDepth)) {
            stop = TooDeep;
            return false;
        }
        if (isObject && scratch.size() <= frames.size())
            scratch.resize(frames.size() + 1);
        frames.push_back(Frame{isObject, ZnJsonArray(), ZnString()});
        return true;
    }

    bool add(ZnJsonValue &&v)
    {
        if (frames.empty()) {
            if (!v.isArray() && !v.isObject()) {
                stop = Scalar;
                return false;
            }
            root = std::move(v);
            return true;
        }
        Frame &f = frames.back();
        if (f.isObject)
            scratch[frames.size() - 1].push_back(Member{std::move(f.key), std::move(v)});
        else
            f.array.append(std::move(v));
        return true;
    }

    // Ascending keys, the last of equal keys winning, as insert() would leave them.
    static void sortMembers(std::vector<Member> &m)
    {
        auto less = [](const Member &a, const Member &b) { return ZnStringView(a.key) < ZnStringView(b.key); };
        auto notLess = [&](const Member &a, const Member &b) { return !less(a, b); };
        if (std::adjacent_find(m.begin(), m.end(), notLess) == m.end())
            return; // already strictly ascending, the usual case for generated text
        std::stable_sort(m.begin(), m.end(), less);
        std::size_t out = 0;
        for (std::size_t i = 0; i < m.size(); ++i) {
            if (i + 1 < m.size() && ZnStringView(m[i].key) == ZnStringView(m[i + 1].key))
                continue; // a later member has the same key
            if (out != i)
                m[out] = std::move(m[i]);
            ++out;
        }
        m.erase(m.begin() + std::ptrdiff_t(out), m.end());
    }

    std::vector<Frame> frames;
    std::vector<std::vector<Member>> scratch; // by depth
    KeyCache keys;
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
    ZnJsonDocument doc;
    doc.root = std::move(handler.root);
    return doc;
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

// ZnJsonDocument::fromJson: JSON text to a tree through the SAX interface of
// RapidJSON (iterative mode, so its stack use does not grow with nesting),
// with our own depth limit, error offsets and messages.
// Covered by tests/json/test_jsondocument.cpp.

#include "json_p.h"

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstring>
#include <limits>

using ZnJsonPrivate::Access;
using ZnJsonPrivate::ArrayData;
using ZnJsonPrivate::Member;
using ZnJsonPrivate::ObjectData;

namespace {

// Builds the tree bottom-up: each open container is a frame holding its
// store; object members collect unsorted and are sorted once at the end.
class TreeHandler {
public:
    enum Stop { None, TooDeep, Scalar };

    ~TreeHandler()
    {
        for (Frame &f : frames) {
            ZnJsonPrivate::release(f.array);
            ZnJsonPrivate::release(f.object);
        }
    }

    bool Null() { return add(ZnJsonValue(ZnJsonValue::Null)); }
    bool Bool(bool b) { return add(ZnJsonValue(b)); }
    bool Int(int i) { return add(ZnJsonValue(double(i))); }
    bool Uint(unsigned i) { return add(ZnJsonValue(double(i))); }
    bool Int64(std::int64_t i) { return add(ZnJsonValue(double(i))); }
    bool Uint64(std::uint64_t i) { return add(ZnJsonValue(double(i))); }
    bool Double(double d) { return add(ZnJsonValue(d)); }
    bool RawNumber(const char *, rapidjson::SizeType, bool) { return false; } // not requested
    bool String(const char *s, rapidjson::SizeType n, bool)
    {
        return add(ZnJsonValue(ZnString::fromUtf8(s, ZnSizeType(n))));
    }
    bool Key(const char *s, rapidjson::SizeType n, bool)
    {
        frames.back().key = ZnString::fromUtf8(s, ZnSizeType(n));
        return true;
    }
    bool StartObject()
    {
        if (frames.size() >= std::size_t(ZnJsonDocument::MaximumDepth)) {
            stop = TooDeep;
            return false;
        }
        frames.push_back(Frame{nullptr, new ObjectData, ZnString()});
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        ObjectData *o = frames.back().object;
        frames.pop_back();
        sortMembers(o->members);
        return add(Access::fromObjectData(o));
    }
    bool StartArray()
    {
        if (frames.size() >= std::size_t(ZnJsonDocument::MaximumDepth)) {
            stop = TooDeep;
            return false;
        }
        frames.push_back(Frame{new ArrayData, nullptr, ZnString()});
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        ArrayData *a = frames.back().array;
        frames.pop_back();
        return add(Access::fromArrayData(a));
    }

    Stop stop = None;
    ZnJsonValue root = ZnJsonValue(ZnJsonValue::Undefined);

private:
    struct Frame {
        ArrayData *array;
        ObjectData *object;
        ZnString key; // the name of the member whose value comes next
    };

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
        if (f.array)
            f.array->items.push_back(std::move(v));
        else
            f.object->members.push_back(Member{std::move(f.key), std::move(v)});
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
        rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag;
    rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);

    if (result.IsError()) {
        err.offset = ZnSizeType(result.Offset() + skipped);
        if (result.Code() == rapidjson::kParseErrorTermination && handler.stop == TreeHandler::TooDeep) {
            err.error = ZnJsonParseError::DeepNesting; // at the bracket that opens one level too many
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

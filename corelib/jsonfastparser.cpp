// The fast path of ZnJsonDocument::fromJson: simdjson's DOM parse, then its
// tape straight into the tree. Text simdjson refuses, and anything this
// path cannot vouch for (a scalar at the top, nesting past the limit), goes
// to the checked parser, whose verdicts, offsets and messages stand.
// Covered by tests/json/test_corpora.cpp (both paths on every document).
//
// Numbers read as the checked parser reads them: simdjson's own doubles
// differ from the correctly rounded value for long mantissas, so those are
// converted from their text (found through simdjson's structural index, in
// step with the tape); its 64-bit integers convert exactly as their text
// would, but for "-0". Where the checked parser refuses a number simdjson
// takes (a positive exponent past 308, a number of more than 300 bytes),
// this path gives the text up, so the verdict stays the checked parser's.

#include "jsontreebuilder_p.h"

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A parser and a padded copy of the text, kept per thread between calls
// for documents up to this size (the parser holds about 17 bytes per byte of
// text, so a thread keeps about 18 MB at most); larger ones get their own,
// which costs them about a tenth of their speed.
constexpr std::size_t KeptCapacity = std::size_t(1) << 20;

struct Parser {
    simdjson::dom::parser dom;
    std::unique_ptr<char[]> padded;
    std::size_t capacity = 0;

    // The padded copy; null when there is no memory for it.
    const char *copy(const char *text, std::size_t size)
    {
        if (capacity < size) {
            padded.reset(new (std::nothrow) char[size + simdjson::SIMDJSON_PADDING]);
            capacity = padded ? size : 0;
            if (!padded)
                return nullptr;
        }
        std::memcpy(padded.get(), text, size);
        std::memset(padded.get() + size, 0, simdjson::SIMDJSON_PADDING);
        return padded.get();
    }
};

// The length of the number at `p` in checked text, and whether its
// mantissa has at most 19 digits.
std::size_t numberLength(const char *p, bool *shortMantissa) noexcept
{
    const char *q = p;
    int digits = 0;
    for (;; ++q) {
        if (*q >= '0' && *q <= '9')
            ++digits;
        else if (*q != '-' && *q != '.')
            break;
    }
    while ((*q >= '0' && *q <= '9') || *q == '+' || *q == '-' || *q == 'e' || *q == 'E')
        ++q;
    *shortMantissa = digits <= 19;
    return std::size_t(q - p);
}

// Whether the number whose text lies in the `room` bytes at `p` (white
// space may follow it) has a positive exponent above 308, which the checked
// parser refuses whatever the mantissa ("0e400" included). Reads the
// exponent backwards from its end.
bool refusedExponent(const char *p, std::uint32_t room) noexcept
{
    const char *q = p + room;
    while (q > p && (q[-1] == ' ' || q[-1] == '\t' || q[-1] == '\n' || q[-1] == '\r'))
        --q;
    const char *end = q;
    while (q > p && q[-1] >= '0' && q[-1] <= '9')
        --q;
    if (q == p || (q[-1] != 'e' && q[-1] != 'E' && q[-1] != '+'))
        return false; // no exponent, or a negative one
    std::uint32_t exponent = 0;
    for (; q < end; ++q)
        if ((exponent = exponent * 10 + std::uint32_t(*q - '0')) > 308)
            return true;
    return false;
}

// The tape of a successful parse into the tree. Every tape entry but the
// root's stands for the next structural character that is not ',' or ':'.
bool build(const simdjson::dom::document &doc, const char *text, const std::uint32_t *structural, ZnJsonDocument *out)
{
    using namespace simdjson::internal;
    const std::uint64_t *tape = doc.tape.get();
    const std::uint8_t *strings = doc.string_buf.get();
    constexpr std::uint64_t PayloadMask = JSON_VALUE_MASK;
    auto position = [&]() -> std::uint32_t {
        while (text[*structural] == ',' || text[*structural] == ':')
            ++structural;
        return *structural++;
    };

    ZnJsonPrivate::TreeBuilder builder;
    // Per open container: whether it is an object, and whether the next
    // string is a member's name.
    std::vector<bool> isObject, nameNext;
    auto valueDone = [&] {
        if (!isObject.empty() && isObject.back())
            nameNext.back() = true;
    };
    // The root entry holds the index just past its closing entry.
    const std::size_t end = std::size_t(tape[0] & PayloadMask) - 1;
    for (std::size_t i = 1; i < end;) {
        const std::uint64_t word = tape[i];
        const char type = char(word >> 56);
        switch (type) {
        case '[':
        case '{': {
            position();
            const bool object = type == '{';
            const std::size_t count = std::size_t((word >> 32) & JSON_COUNT_MASK);
            if (!builder.open(object, !object && count < JSON_COUNT_MASK ? count : 0))
                return false;
            isObject.push_back(object);
            nameNext.push_back(object);
            ++i;
            break;
        }
        case ']':
        case '}':
            position();
            isObject.pop_back();
            nameNext.pop_back();
            if (!(type == '}' ? builder.closeObject() : builder.closeArray()))
                return false;
            valueDone();
            ++i;
            break;
        case '"': {
            position();
            const std::uint8_t *p = strings + (word & PayloadMask);
            std::uint32_t length;
            std::memcpy(&length, p, 4);
            const char *chars = reinterpret_cast<const char *>(p + 4);
            if (nameNext.back()) {
                builder.key(chars, length);
                nameNext.back() = false;
            } else {
                builder.add(ZnJsonValue(ZnJsonPrivate::utf8String(chars, length)));
                valueDone();
            }
            ++i;
            break;
        }
        case 'l':
        case 'u':
        case 'd': {
            const std::uint32_t at = position();
            if (type == 'd') {
                // The text runs at most to the next structural character.
                // simdjson's double is the correctly rounded one for a
                // mantissa of up to 19 digits (normal results; zeros and
                // subnormals follow the text rule). A double's text of at
                // most 20 bytes has a '.' or an 'e' among them, and a
                // finite one there is never refused by the checked parser.
                const std::uint32_t room = *structural - at;
                bool shortMantissa = room <= 20;
                double d;
                const std::uint64_t bits = tape[i + 1];
                std::memcpy(&d, &bits, 8);
                if (shortMantissa && std::isnormal(d)) {
                    builder.add(ZnJsonValue(d));
                } else {
                    if (room > 300 || refusedExponent(text + at, room))
                        return false; // the checked parser may refuse what simdjson takes
                    const std::size_t length = numberLength(text + at, &shortMantissa);
                    if (shortMantissa && std::isnormal(d))
                        builder.add(ZnJsonValue(d));
                    else if (!builder.number(text + at, length))
                        return false;
                }
            } else {
                const std::uint64_t bits = tape[i + 1];
                double d = type == 'l' ? double(std::int64_t(bits)) : double(bits);
                if (bits == 0 && text[at] == '-')
                    d = -0.0;
                builder.add(ZnJsonValue(d));
            }
            valueDone();
            i += 2;
            break;
        }
        case 't':
        case 'f':
        case 'n':
            position();
            builder.add(type == 'n' ? ZnJsonValue(ZnJsonValue::Null) : ZnJsonValue(type == 't'));
            valueDone();
            ++i;
            break;
        default:
            return false; // no other entry comes before the root's end
        }
    }
    if (!builder.root.isArray() && !builder.root.isObject())
        return false;
    *out = builder.root.isObject() ? ZnJsonDocument(builder.root.toObject()) : ZnJsonDocument(builder.root.toArray());
    return true;
}

} // namespace

bool ZnJsonPrivate::parseFast(ZnByteArrayView json, ZnJsonDocument *document)
{
    if (json.isNull())
        return false;
    const char *data = json.data();
    std::size_t size = std::size_t(json.size());
    // The byte-order mark and white space before the top level; a scalar
    // there is refused by the checked parser, with its offset.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3;
        size -= 3;
    }
    std::size_t first = 0;
    while (first < size && (data[first] == ' ' || data[first] == '\t' || data[first] == '\n' || data[first] == '\r'))
        ++first;
    if (first == size || (data[first] != '[' && data[first] != '{') || size >= simdjson::SIMDJSON_MAXSIZE_BYTES)
        return false;

    thread_local Parser kept;
    std::unique_ptr<Parser> own;
    Parser *parser = &kept;
    if (size > KeptCapacity) {
        own.reset(new (std::nothrow) Parser);
        parser = own.get();
    }
    // Without memory for the fast path, the checked parser still may do.
    const char *text = parser ? parser->copy(data, size) : nullptr;
    simdjson::dom::element root;
    if (!text || parser->dom.parse(text, size, false).get(root) != simdjson::SUCCESS)
        return false;
    return build(parser->dom.doc, text, parser->dom.implementation->structural_indexes.get(), document);
}

// ZnJsonDocument::toJson: the tree as UTF-8 JSON text, compact or indented,
// written from an explicit stack so that depth never costs native stack.
// Covered by tests/json/test_jsondocument.cpp.

#include "json_p.h"

#include <charconv>
#include <cmath>
#include <string>

using ZnJsonPrivate::Access;
using ZnJsonPrivate::ArrayData;
using ZnJsonPrivate::ObjectData;

namespace {

void writeString(std::string &out, ZnStringView s)
{
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    const char16_t *p = s.utf16();
    const char16_t *e = p + s.size();
    while (p < e) {
        char16_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                out.push_back(char(c));
                continue;
            }
            out.push_back('\\');
            switch (c) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '\b':
                out.push_back('b');
                break;
            case '\f':
                out.push_back('f');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\r':
                out.push_back('r');
                break;
            case '\t':
                out.push_back('t');
                break;
            default:
                out.append("u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
                break;
            }
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A high unit makes a pair only when a low one follows; otherwise just this unit is
            // consumed and the next is still read on its own. Surrogates have to be caught before
            // the three-byte branch, whose range includes them.
            if (c <= 0xDBFF && p < e && *p >= 0xDC00 && *p <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
                char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
                out.push_back(char(0xF0 | (cp >> 18)));
                out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
                out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
                out.push_back(char(0x80 | (cp & 0x3F)));
            } else {
                out.append("\xEF\xBF\xBD"); // a lone surrogate has no UTF-8 form
            }
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    out.push_back('"');
}

void writeNumber(std::string &out, double v)
{
    if (!std::isfinite(v)) {
        out.append("null");
        return;
    }
    char buf[40];
    std::to_chars_result r;
    // Tested before the integer branch, where the cast would drop the sign.
    if (v == 0 && std::signbit(v)) {
        out.append("-0.0"); // "-0" would read back as an integer zero in many parsers
        return;
    }
    // Whole values below 1e15 are written as plain digits: 100000 rather than the shorter 1e+05.
    // The bound also keeps the cast within long long; 1e15 itself takes the other branch and gives
    // 1e+15.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    else
        r = std::to_chars(buf, buf + sizeof buf, v); // shortest text that reads back exactly
    out.append(buf, r.ptr);
}

void newline(std::string &out, bool indented, std::size_t depth)
{
    if (!indented)
        return;
    out.push_back('\n');
    out.append(depth * 4, ' ');
}

} // namespace

ZnByteArray ZnJsonDocument::toJson(JsonFormat format) const
{
    const bool indented = format == Indented;
    std::string out;

    // One open container: exactly one of the two pointers is set, and next is the index of the
    // member to write. The frames point into the tree and own nothing.
    struct Frame {
        const ArrayData *array;
        const ObjectData *object;
        std::size_t next;
    };
    std::vector<Frame> stack;

    // Writes a scalar, an empty container, or the opening of a container
    // whose members the loop below then writes.
    auto open = [&](const ZnJsonValue &v) {
        switch (v.type()) {
        case ZnJsonValue::Bool:
            out.append(Access::boolean(v) ? "true" : "false");
            break;
        case ZnJsonValue::Double:
            writeNumber(out, Access::number(v));
            break;
        case ZnJsonValue::String:
            writeString(out, ZnStringView(Access::string(v)));
            break;
        case ZnJsonValue::Array: {
            const ArrayData *a = Access::arrayData(v);
            // An empty container is written whole and gets no frame, so its brackets stay together
            // in indented output too.
            if (!a || a->size == 0) {
                out.append("[]");
            } else {
                out.push_back('[');
                stack.push_back(Frame{a, nullptr, 0});
            }
            break;
        }
        case ZnJsonValue::Object: {
            const ObjectData *o = Access::objectData(v);
            if (!o || o->size == 0) {
                out.append("{}");
            } else {
                out.push_back('{');
                stack.push_back(Frame{nullptr, o, 0});
            }
            break;
        }
        default:
            out.append("null"); // null, and undefined, which JSON cannot say
            break;
        }
    };

    // Only an undefined root becomes an empty array; an undefined value inside a container is
    // written as null.
    if (root.isUndefined())
        out.append("[]");
    else
        open(root);
    // Each turn writes one member or closes the top container. Compact {"a":[1]} takes four turns:
    // the key with '[', the 1, ']' and '}'.
    while (!stack.empty()) {
        Frame &f = stack.back();
        std::size_t n = f.array ? f.array->size : f.object->size;
        if (f.next == n) {
            // Read before the pop, which ends f. The pop comes before newline, so that the bracket
            // lines up with the line that opened it.
            bool isArray = f.array != nullptr;
            stack.pop_back();
            newline(out, indented, stack.size());
            out.push_back(isArray ? ']' : '}');
            continue;
        }
        if (f.next > 0)
            out.push_back(',');
        newline(out, indented, stack.size());
        // Advanced before open, which may move the frames; when the loop returns to this
        // container, the next member is due.
        std::size_t i = f.next++;
        if (f.array) {
            open(f.array->data()[i]); // may push, invalidating f
        } else {
            const ZnJsonPrivate::Member &m = f.object->data()[i];
            writeString(out, ZnStringView(m.key));
            out.append(indented ? ": " : ":");
            open(m.value);
        }
    }
    if (indented)
        out.push_back('\n');
    return ZnByteArray(out.data(), ZnSizeType(out.size()));
}

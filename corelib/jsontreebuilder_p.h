// The tree building shared by the two text parsers behind
// ZnJsonDocument::fromJson (corelib/jsonparser.cpp, corelib/jsonfastparser.cpp):
// containers are built bottom-up as their parser reports values, and numbers
// are converted from their text by one rule.
//
// Each open container is a frame. Arrays grow in place (into one allocation
// when their parser knows the count); object members collect in a scratch
// list per depth (reused across objects) and are sorted once when the object
// closes, so each container is one allocation. Keys are shared through the
// key cache. One parse at a time: not thread-safe.
#pragma once

#include "json_p.h"
#include "jsonkeycache_p.h"

#include <algorithm>
#include <vector>

namespace ZnJsonPrivate {

// The double a checked JSON number's text stands for, correctly rounded and
// independent of the locale; false when it is out of the range of a double.
// Underflow reads as the nearest representable value (0 or a subnormal).
bool convertNumber(const char *text, std::size_t length, double *value);

class TreeBuilder {
public:
    enum Stop { None, TooDeep, Scalar, BadNumber };

    // Opens a container; `count` (when not 0) is the number of elements an
    // array will get. False past ZnJsonDocument::MaximumDepth.
    bool open(bool isObject, std::size_t count = 0)
    {
        if (frames.size() >= std::size_t(ZnJsonDocument::MaximumDepth)) {
            stop = TooDeep;
            return false;
        }
        if (isObject && scratch.size() <= frames.size())
            scratch.resize(frames.size() + 1);
        frames.push_back(Frame{isObject, ZnJsonArray(), ZnString()});
        if (count)
            frames.back().array.reserve(ZnSizeType(count));
        return true;
    }
    bool closeObject()
    {
        std::vector<Member> &m = scratch[frames.size() - 1];
        frames.pop_back();
        sortMembers(m);
        ObjectData *o = m.empty() ? nullptr : allocateObjectData(m.size());
        for (Member &member : m)
            new (o->data() + o->size++) Member{std::move(member.key), std::move(member.value)};
        m.clear();
        return add(Access::fromObjectData(o));
    }
    bool closeArray()
    {
        ZnJsonArray a = std::move(frames.back().array);
        frames.pop_back();
        return add(ZnJsonValue(std::move(a)));
    }
    // The name of the member whose value comes next.
    void key(const char *utf8, std::size_t length)
    {
        frames.back().key = keys.get(utf8, length, [&] { return ZnString::fromUtf8(utf8, ZnSizeType(length)); });
    }
    bool number(const char *text, std::size_t length)
    {
        double d = 0;
        if (!convertNumber(text, length, &d)) {
            stop = BadNumber;
            return false;
        }
        return add(ZnJsonValue(d));
    }
    // A value: the top-level container, or the next element or member value.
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
    std::size_t depth() const noexcept { return frames.size(); }

    Stop stop = None;
    ZnJsonValue root = ZnJsonValue(ZnJsonValue::Undefined);

private:
    struct Frame {
        bool isObject;
        ZnJsonArray array; // the elements so far, for an array
        ZnString key;      // the name of the member whose value comes next, for an object
    };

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

} // namespace ZnJsonPrivate

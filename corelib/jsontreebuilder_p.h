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
#include <cstdlib>
#include <cstring>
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
        MemberList &m = scratch[frames.size() - 1];
        frames.pop_back();
        ObjectData *o = m.size ? sortedStore(m) : nullptr;
        m.size = 0;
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
        frames.back().key = keys.get(utf8, length, [&] { return utf8String(utf8, length); });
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
            scratch[frames.size() - 1].push(std::move(f.key), std::move(v));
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

    static constexpr std::size_t KeptOrders = 8;

    // The order that sorts an object with these keys.
    struct KeyOrder {
        std::vector<ZnString> keys;
        std::vector<std::uint32_t> order; // sorted position -> member
        std::vector<bool> kept;           // by sorted position: not replaced by a later equal key
        std::size_t unique = 0;
    };

    // The members of an object as they came, moved bytewise (values and
    // keys relocate by copying their bytes, see ZnJsonPrivate::Store).
    struct MemberList {
        Member *data = nullptr;
        std::size_t size = 0;
        std::size_t capacity = 0;
        KeyOrder orders[KeptOrders];
        std::size_t nextOrder = 0;
        MemberList() = default;
        MemberList(MemberList &&o) noexcept : data(o.data), size(o.size), capacity(o.capacity), nextOrder(o.nextOrder)
        {
            for (std::size_t i = 0; i < KeptOrders; ++i)
                orders[i] = std::move(o.orders[i]);
            o.data = nullptr;
            o.size = o.capacity = 0;
        }
        MemberList(const MemberList &) = delete;
        ~MemberList()
        {
            for (std::size_t i = 0; i < size; ++i)
                data[i].~Member();
            std::free(data);
        }
        void push(ZnString &&key, ZnJsonValue &&value)
        {
            if (size == capacity) {
                capacity = capacity ? 2 * capacity : 16;
                void *n = std::realloc(static_cast<void *>(data), capacity * sizeof(Member));
                if (!n)
                    std::abort(); // like operator new, without throwing
                data = static_cast<Member *>(n);
            }
            new (data + size++) Member{std::move(key), std::move(value)};
        }
    };

    // The store of an object: its members in ascending key order, the last
    // of equal keys winning, as insert() would leave them. Empties `m`.
    ObjectData *sortedStore(MemberList &m)
    {
        const Member *b = m.data;
        const std::size_t n = m.size;
        std::size_t i = 1;
        while (i < n && ZnStringView(b[i - 1].key) < ZnStringView(b[i].key))
            ++i;
        if (i == n) { // already strictly ascending, the usual case for generated text
            ObjectData *o = allocateObjectData(n);
            std::memcpy(static_cast<void *>(o->data()), b, n * sizeof(Member));
            o->size = n;
            return o;
        }
        // Objects of one kind repeat their keys in one order: the permutations
        // of the last unsorted objects at this depth are kept with their keys
        // (copies: a buffer that is still the same holds the same key) and
        // serve again when the same keys come in the same order.
        KeyOrder *found = nullptr;
        for (KeyOrder &candidate : m.orders) {
            bool same = candidate.keys.size() == n;
            for (std::size_t k = 0; same && k < n; ++k)
                same = b[k].key.utf16() == candidate.keys[k].utf16() ? b[k].key.size() == candidate.keys[k].size()
                                                                     : b[k].key == candidate.keys[k];
            if (same) {
                found = &candidate;
                break;
            }
        }
        KeyOrder &known = found ? *found : m.orders[m.nextOrder++ % KeptOrders];
        if (!found) {
            known.order.resize(n);
            for (std::size_t k = 0; k < n; ++k)
                known.order[k] = std::uint32_t(k);
            std::sort(known.order.begin(), known.order.end(), [b](std::uint32_t x, std::uint32_t y) {
                const int c = ZnStringView(b[x].key).view().compare(ZnStringView(b[y].key).view());
                return c < 0 || (c == 0 && x < y);
            });
            known.kept.assign(n, true);
            known.unique = 0;
            for (std::size_t k = 0; k < n; ++k) {
                // A later member with the same key replaces this one.
                known.kept[k] =
                    k + 1 == n || ZnStringView(b[known.order[k]].key) != ZnStringView(b[known.order[k + 1]].key);
                known.unique += known.kept[k];
            }
            known.keys.clear();
            for (std::size_t k = 0; k < n; ++k)
                known.keys.push_back(b[k].key);
        }
        ObjectData *o = allocateObjectData(known.unique);
        for (std::size_t k = 0; k < n; ++k) {
            Member &from = m.data[known.order[k]];
            if (known.kept[k])
                std::memcpy(static_cast<void *>(o->data() + o->size++), &from, sizeof(Member));
            else
                from.~Member();
        }
        return o;
    }

    std::vector<Frame> frames;
    std::vector<MemberList> scratch; // by depth
    KeyCache keys;
};

} // namespace ZnJsonPrivate

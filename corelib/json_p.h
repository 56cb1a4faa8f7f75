// Internals of the JSON document tree shared by corelib/json*.cpp: the
// reference-counted member stores behind ZnJsonArray and ZnJsonObject.
//
// A store starts with one owner (ref 1). Containers detach (copy one level)
// before a change while ref > 1. Destroying a store never recurses: the
// stores of members that lose their last owner are torn down from a work list.
#pragma once

#include <zntext/core/json.h>

#include <atomic>
#include <vector>

namespace ZnJsonPrivate {

struct ArrayData {
    std::atomic<int> ref{1};
    std::vector<ZnJsonValue> items;
};

struct ObjectData {
    std::atomic<int> ref{1};
    std::vector<Member> members; // strictly ascending keys
};

// Drops one owner of a store; frees it (and every store only it owned) at zero.
void release(ArrayData *d) noexcept;
void release(ObjectData *d) noexcept;

// What the parser and writer need beyond the public API.
struct Access {
    static ZnJsonValue fromArrayData(ArrayData *d) noexcept;   // takes the reference
    static ZnJsonValue fromObjectData(ObjectData *d) noexcept; // takes the reference
    static const ArrayData *arrayData(const ZnJsonValue &v) noexcept { return v.u.a; }
    static const ObjectData *objectData(const ZnJsonValue &v) noexcept { return v.u.o; }
    static const ArrayData *arrayData(const ZnJsonArray &a) noexcept { return a.d; }
    static const ObjectData *objectData(const ZnJsonObject &o) noexcept { return o.d; }
    static const ZnString &string(const ZnJsonValue &v) noexcept { return v.str(); }
    static double number(const ZnJsonValue &v) noexcept { return v.u.d; }
    static bool boolean(const ZnJsonValue &v) noexcept { return v.u.b; }
    // Frees `a` or `o` (whichever is not null), whose count has reached zero,
    // and every member store that loses its last owner, without recursion.
    static void teardown(ArrayData *a, ObjectData *o) noexcept;
};

} // namespace ZnJsonPrivate

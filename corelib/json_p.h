// Internals of the JSON document tree shared by corelib/json*.cpp: store
// allocation and the access the parser and writer need beyond the public API.
//
// A store starts with one owner (ref 1). Containers detach (copy one level)
// before a change while ref > 1. Destroying a store never recurses: the
// stores of members that lose their last owner are torn down from a work list.
#pragma once

#include <zntext/core/json.h>

#include <vector>

namespace ZnJsonPrivate {

// An unshared store with room for `capacity` elements and none in use.
ArrayData *allocateArrayData(std::size_t capacity);
ObjectData *allocateObjectData(std::size_t capacity);

// The two text parsers behind ZnJsonDocument::fromJson, exported for the
// tests and the fuzz target that compare them. parseFast (simdjson) takes
// only text it accepts whole and returns false for anything else; then
// parseChecked (RapidJSON) reads the text, with the error offsets and
// messages. On text both take they build equal trees.
ZN_EXPORT bool parseFast(ZnByteArrayView json, ZnJsonDocument *document);
ZN_EXPORT ZnJsonDocument parseChecked(ZnByteArrayView json, ZnJsonParseError *error);

// n UTF-16 units as Latin-1 bytes: false (the output partly written) when a
// unit is above U+00FF. And back: n bytes widened, and as a new ZnString.
bool narrowToLatin1(const char16_t *units, std::size_t n, char *out) noexcept;
void widenLatin1(const char *bytes, std::size_t n, char16_t *out) noexcept;
ZnString latin1String(const char *bytes, std::size_t n);
// Valid UTF-8 as a new ZnString, ASCII without the decoder.
ZnString utf8String(const char *bytes, std::size_t n);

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

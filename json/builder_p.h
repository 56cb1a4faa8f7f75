// Internals of the block writers shared by json/builder.cpp,
// json/binaryjsonvalue.cpp and json/binaryjson.cpp: the build algorithms
// with their depth bound.
#pragma once

#include <zntext/binaryjson.h>

#include "corelib/json_p.h"

namespace ZnBinaryJsonPrivate {

using ZnJsonPrivate::latin1String;
using ZnJsonPrivate::narrowToLatin1;

struct Build {
    // Both stop early and set *tooDeep once a container lies deeper than
    // ZnJsonDocument::MaximumDepth (the top-level container has depth 1).
    static ZnBinaryJsonObject object(const ZnJsonObject &object, int depth, bool *tooDeep);
    static ZnBinaryJsonArray array(const ZnJsonArray &array, int depth, bool *tooDeep);
    static ZnBinaryJsonValue value(const ZnJsonValue &value, int depth, bool *tooDeep);

    // makeWritable for either builder: (d, o) is the builder's record and container.
    static bool makeWritable(MutableData *&d, Base *&o, bool isObject, std::uint32_t extra);
    static char *takeBlock(MutableData *&d, Base *&o, int *size);
    // The final compaction of a finished builder.
    static void finish(MutableData *&d, Base *&o);
};

void warnTooDeep();
void warnTooLarge();

// An integer with 1 <= |v| <= 2^26 - 1, stored inline in its value word.
bool isInlineInteger(double v) noexcept;
// A string or key in its storage: Latin-1 (length16, bytes) in
// latin1Storage(size) bytes, or UTF-16 (length32, units) in utf16Storage(size)
// bytes, zero padded. writeLatin1 writes nothing useful and returns false
// when a unit is above U+00FF.
bool writeLatin1(char *destination, ZnStringView s) noexcept;

void writeUtf16(char *destination, ZnStringView s) noexcept;

// The document as one block written in one pass (json/writer.cpp): null
// and *size 0, with *result saying why, when there is no block.
char *writeBlock(const ZnJsonDocument &document, int *size, ZnBinaryJson::EncodingResult *result);

} // namespace ZnBinaryJsonPrivate

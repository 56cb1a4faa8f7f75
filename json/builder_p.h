// Internals of the block writers shared by json/builder.cpp,
// json/binaryjsonvalue.cpp and json/binaryjson.cpp: the build algorithms
// with their depth bound.
#pragma once

#include <zntext/binaryjson.h>

namespace ZnBinaryJsonPrivate {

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

} // namespace ZnBinaryJsonPrivate

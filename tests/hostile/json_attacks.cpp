// Hostile JSON: binary blocks whose containers share their children (a
// block of a few hundred bytes that stands for 2^40 values), wide fan-in,
// and text nested a million levels deep.

#include "hostile/rows.h"

#include <zntext/binaryjson.h>

#include <cstdint>
#include <functional>

using namespace ZnHostile;

namespace {

void put32(std::string *s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s->push_back(char((v >> (8 * i)) & 0xff));
}

constexpr std::uint32_t ArrayType = 4, ObjectType = 5, Latin1KeyBit = 0x10, ValueShift = 5;

// A container: the 12-byte base, `contents`, then the table of `slots`;
// every offset counts from the base.
std::string container(bool object, const std::string &contents, const std::vector<std::uint32_t> &slots)
{
    std::string c;
    const std::uint32_t tableOffset = 12 + std::uint32_t(contents.size());
    put32(&c, tableOffset + 4 * std::uint32_t(slots.size()));
    put32(&c, (std::uint32_t(slots.size()) << 1) | (object ? 1u : 0u));
    put32(&c, slots.empty() ? 0 : tableOffset);
    c += contents;
    for (std::uint32_t s : slots)
        put32(&c, s);
    return c;
}

std::string block(const std::string &top)
{
    std::string b = "zbjs";
    put32(&b, 1);
    return b + top;
}

// `levels` containers, each holding `fanOut` slots (array elements, or the
// members "a", "b", ...) that all point at the one child below it, the
// innermost an array of one null.
std::string sharedChildren(int levels, bool objects, int fanOut = 2)
{
    std::string c = container(false, "", {0}); // [null]
    for (int i = 0; i < levels; ++i) {
        const std::uint32_t child = 12; // the child starts right after the base
        if (!objects) {
            c = container(false, c, std::vector<std::uint32_t>(std::size_t(fanOut), ArrayType | (child << ValueShift)));
        } else {
            const std::uint32_t type = (i == 0 ? ArrayType : ObjectType) | Latin1KeyBit;
            // The entries after the child: value word, 16-bit key length, key, padding.
            std::string entries;
            std::vector<std::uint32_t> slots;
            for (int k = 0; k < fanOut; ++k) {
                slots.push_back(12 + std::uint32_t(c.size() + entries.size()));
                put32(&entries, type | (child << ValueShift));
                entries += std::string{1, 0, char('a' + k), 0};
            }
            c = container(true, c + entries, slots);
        }
    }
    return block(c);
}

// One array of `fanIn` slots that all point at one array of `width` nulls.
std::string wideFanIn(std::uint32_t fanIn, std::uint32_t width)
{
    const std::string child = container(false, "", std::vector<std::uint32_t>(width, 0));
    return block(container(false, child, std::vector<std::uint32_t>(fanIn, ArrayType | (12 << ValueShift))));
}

// A block must be refused, or read within the limits.
Row blockRow(const char *name, std::function<std::string()> make)
{
    return Row{name, limits(5), [make](std::string *verdict) {
                   const std::string bytes = make();
                   const ZnByteArray data(bytes.data(), ZnSizeType(bytes.size()));
                   const ZnJsonDocument doc = ZnBinaryJson::fromBinaryData(data);
                   *verdict =
                       std::to_string(bytes.size()) + "-byte block " +
                       (doc.isNull()
                            ? std::string("refused")
                            : "read, " + std::to_string(doc.isArray() ? doc.array().size() : doc.object().size()) +
                                  " top-level values");
                   return true;
               }};
}

// The blocks above are built by hand; without sharing, they must read as
// the documents they spell, or the rows above would pass on a malformed
// block.
Row controlRow()
{
    return Row{"ControlBlocksWithoutSharingRead", limits(5), [](std::string *verdict) {
                   bool good = true;
                   for (bool objects : {false, true}) {
                       const std::string bytes = sharedChildren(3, objects, 1);
                       const ZnJsonDocument doc =
                           ZnBinaryJson::fromBinaryData(ZnByteArray(bytes.data(), ZnSizeType(bytes.size())));
                       const char *text = objects ? "{\"a\":{\"a\":{\"a\":[null]}}}" : "[[[[null]]]]";
                       const ZnJsonDocument expected = ZnJsonDocument::fromJson(ZnByteArrayView(text));
                       *verdict += std::string(text) + (doc == expected ? " read; " : " misread; ");
                       good = good && doc == expected;
                   }
                   return good;
               }};
}

// A million levels of nesting in JSON text: refused as too deep.
Row deepTextRow(const char *name, const std::string &open)
{
    return Row{name, limits(5), [open](std::string *verdict) {
                   std::string text;
                   for (int i = 0; i < 1000000; ++i)
                       text += open;
                   ZnJsonParseError error;
                   const ZnJsonDocument doc =
                       ZnJsonDocument::fromJson(ZnByteArrayView(text.data(), ZnSizeType(text.size())), &error);
                   *verdict = doc.isNull() ? "refused: " + error.errorString().toStdString() : "accepted";
                   return doc.isNull() && error.error == ZnJsonParseError::DeepNesting;
               }};
}

std::vector<Row> jsonRows()
{
    return {
        blockRow("SharedChildrenFortyLevels", [] { return sharedChildren(40, false); }),
        blockRow("SharedChildrenFortyLevelsOfObjects", [] { return sharedChildren(40, true); }),
        blockRow("SharedChildrenTwentyFourLevels", [] { return sharedChildren(24, false); }),
        blockRow("WideFanIn", [] { return wideFanIn(1 << 16, 1 << 14); }),
        controlRow(),
        deepTextRow("MillionOpenArrays", "["),
        deepTextRow("MillionOpenObjects", "{\"a\":"),
    };
}

class JsonAttacks : public testing::TestWithParam<Row> {};

TEST_P(JsonAttacks, StayWithinBounds)
{
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Hostile, JsonAttacks, testing::ValuesIn(jsonRows()), rowName);

} // namespace

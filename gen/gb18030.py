#!/usr/bin/env python3
"""Generates codecs/cjk/tables/gb18030_tables.inc, the constant tables of the
GB18030, GBK and GB2312 codecs (codecs/cjk/gb18030.cpp).

The mapping is that of GB 18030-2000, read from the Character Mapping Markup
Language file other/gb18030/gb-18030-2000.xml under the mappings folder (the
original 2000 table: A8 BC <-> U+E7C7, 81 35 F4 37 <-> U+1E3F). The three
user-defined areas are not tabled: the codecs compute them by formula, and this
script checks that the source agrees with the formula.

What the script checks of the source before it writes anything:
- every two-byte code (lead 81-FE, trail 40-7E or 80-FE) is assigned, so the
  two-byte mapping is total;
- the user-defined areas map to the Private Use Area by the formulas;
- the four-byte codes with linear index 0 to 39419 map, in order, to exactly
  the BMP code points (surrogates aside) that have no one- or two-byte code;
- the supplementary range is linear 189000 + (code point - 0x10000).
tests/codecs/test_cn_kr_sources.cpp compares every code with Python 3's
"gb18030" codec as a second source.

Usage, from the project root:
    python3 gen/gb18030.py [--mappings ../shared/data/mappings] [--out codecs/cjk/tables]
tests/codecs/test_chinese.cpp runs this into a temporary folder and compares
the result with the committed file.
"""

import re
import sys

from cnkr_common import Sources, c_array, parse_args, two_level, write_output

SOURCE = "other/gb18030/gb-18030-2000.xml"
REVERSE_BLOCK_BITS = 6


def trail_index(trail):
    """Position of a two-byte trail among the 190 trail values."""
    return trail - 0x40 - (1 if trail >= 0x80 else 0)


def uda(lead, trail):
    """The Private Use Area image of a code in a user-defined area, else None."""
    if 0xAA <= lead <= 0xAF and trail >= 0xA1:
        return 0xE000 + (lead - 0xAA) * 94 + (trail - 0xA1)
    if 0xF8 <= lead <= 0xFE and trail >= 0xA1:
        return 0xE234 + (lead - 0xF8) * 94 + (trail - 0xA1)
    if 0xA1 <= lead <= 0xA7 and trail <= 0xA0:
        return 0xE4C6 + (lead - 0xA1) * 96 + trail_index(trail)
    return None


def linear(b):
    return (b[0] - 0x81) * 12600 + (b[1] - 0x30) * 1260 + (b[2] - 0x81) * 10 + (b[3] - 0x30)


def load(sources):
    one, ranges = {}, []
    for line in sources.lines(SOURCE, "utf-8"):
        m = re.search(r'<a u="([0-9A-F]+)" b="([0-9A-F ]+)"', line)
        if m:
            one[bytes.fromhex(m.group(2))] = int(m.group(1), 16)
            continue
        m = re.search(r'<range uFirst="([0-9A-F]+)" uLast="([0-9A-F]+)"\s+bFirst="([0-9A-F ]+)" '
                      r'bLast="([0-9A-F ]+)"', line)
        if m:
            ranges.append((int(m.group(1), 16), int(m.group(2), 16), bytes.fromhex(m.group(3)),
                           bytes.fromhex(m.group(4))))
    return one, ranges


def fail(message):
    sys.exit("gen/gb18030.py: " + message)


def main():
    args = parse_args(__doc__.splitlines()[0], "codecs/cjk/tables")
    sources = Sources(args.mappings)
    one, ranges = load(sources)

    trails = list(range(0x40, 0x7F)) + list(range(0x80, 0xFF))
    two_byte = []  # 22046 units, in index order with the user-defined cells left out
    row_base = []
    two_byte_units = set()
    for lead in range(0x81, 0xFF):
        udas = [uda(lead, t) is not None for t in trails]
        if udas != sorted(udas) and udas != sorted(udas, reverse=True):
            fail("user-defined cells of row %02X are not at one end" % lead)
        first_stored = udas.index(False)
        row_base.append(len(two_byte) - first_stored)
        for t, is_uda in zip(trails, udas):
            code = bytes([lead, t])
            if code not in one:
                fail("two-byte code %s is not assigned" % code.hex())
            unit = one[code]
            two_byte_units.add(unit)
            if is_uda:
                if unit != uda(lead, t):
                    fail("%s does not follow the user-defined area formula" % code.hex())
            else:
                two_byte.append(unit)
    if len(two_byte) != 22046:
        fail("expected 22046 two-byte cells outside the user-defined areas, found %d" % len(two_byte))
    for b in range(0x80):
        if one.get(bytes([b])) != b:
            fail("byte %02X is not ASCII" % b)

    # Four-byte BMP codes: single assignments plus the <range> runs.
    four = {}
    for code, unit in one.items():
        if len(code) == 4:
            four[linear(code)] = unit
    for ufirst, ulast, bfirst, blast in ranges:
        if ufirst >= 0x10000:
            if (ufirst, ulast, linear(bfirst), linear(blast)) != (0x10000, 0x10FFFF, 189000, 189000 + 0xFFFFF):
                fail("unexpected supplementary range")
            continue
        if linear(blast) - linear(bfirst) != ulast - ufirst:
            fail("range U+%04X-U+%04X is not linear" % (ufirst, ulast))
        for i in range(ulast - ufirst + 1):
            four[linear(bfirst) + i] = ufirst + i
    complement = [u for u in range(0x80, 0x10000) if u not in two_byte_units and not 0xD800 <= u <= 0xDFFF]
    if sorted(four) != list(range(39420)) or [four[i] for i in range(39420)] != complement:
        fail("the four-byte BMP codes are not the ordered complement of the two-byte codes")

    # Runs of the four-byte area: linear -> code point, consecutive within a run.
    run_linear, run_unit = [], []
    for i in range(39420):
        if not run_linear or four[i] != run_unit[-1] + (i - run_linear[-1]):
            run_linear.append(i)
            run_unit.append(four[i])
    block_first_run = []
    r = 0
    for block in range((39420 + 255) // 256):
        while r + 1 < len(run_linear) and run_linear[r + 1] <= block * 256:
            r += 1
        block_first_run.append(r)

    # Reverse map: two-byte codes (>= 0x8140) or the four-byte linear index as
    # an offset (< 64) from the block's base.
    linear_of = {u: i for i, u in enumerate(complement)}
    code_of = {}
    for code, unit in one.items():
        if len(code) == 2 and not 0xE000 <= unit <= 0xE765:
            code_of[unit] = code[0] << 8 | code[1]
    size = 1 << REVERSE_BLOCK_BITS
    values = {}
    bases = []
    for start in range(0, 0x10000, size):
        in_block = [u for u in range(start, start + size) if u in linear_of]
        base = linear_of[in_block[0]] - (in_block[0] - start) if in_block else 0
        base = max(base, 0)
        bases.append(base)
        for u in range(start, start + size):
            if u in code_of:
                values[u] = code_of[u]
            elif u in linear_of:
                values[u] = linear_of[u] - base
                if not 0 <= values[u] < 0x8000:
                    fail("linear offset out of range at U+%04X" % u)
            else:
                values[u] = u - start  # never read (ASCII, surrogates, user-defined images)
    index, blocks = two_level(values, REVERSE_BLOCK_BITS)

    body = ["// Two-byte codes outside the user-defined areas: unit = gbTwoByte[gbTwoByteRowBase[lead - 0x81] + t],",
            "// t = trail - 0x40, less 1 for trail >= 0x80 (the user-defined cells of a row lie at one end",
            "// of it and are left out, so rows A1-A7 start at t = 96)."]
    body += c_array("std::uint16_t", "gbTwoByteRowBase", row_base, 12, "%5d")
    body += c_array("char16_t", "gbTwoByte", two_byte)
    body += ["", "// Four-byte codes with linear index 0-39419: runs of consecutive code points. The run of",
             "// linear index i is found from gbFourByteBlockRun[i >> 8] by a short forward scan."]
    body += c_array("std::uint16_t", "gbFourByteRunLinear", run_linear, 12, "%5d")
    body += c_array("char16_t", "gbFourByteRunUnit", run_unit)
    body += c_array("std::uint16_t", "gbFourByteBlockRun", block_first_run, 16, "%3d")
    body += ["", "// Reverse map for U+0080-U+FFFF outside the surrogates and the user-defined images:",
             "// v = gbReverse[gbReverseBlock[u >> %d] * %d + (u & %d)]; v >= 0x8000 is the two-byte code," % (
                 REVERSE_BLOCK_BITS, size, size - 1),
             "// otherwise the four-byte linear index is gbReverseLinearBase[u >> %d] + v." % REVERSE_BLOCK_BITS,
             "constexpr int gbReverseBlockBits = %d;" % REVERSE_BLOCK_BITS]
    body += c_array("std::uint16_t", "gbReverseBlock", index, 16, "%3d")
    body += c_array("std::uint16_t", "gbReverseLinearBase", bases, 12, "%5d")
    body += c_array("std::uint16_t", "gbReverse", blocks)

    total = 2 * (len(row_base) + len(two_byte) + len(run_linear) + len(run_unit) + len(block_first_run) +
                 len(index) + len(bases) + len(blocks))
    comment = [
        "The GB 18030-2000 mapping of the GB18030, GBK and GB2312 codecs. The user-defined areas",
        "and the supplementary planes are computed, not tabled. Packing: the two-byte table is",
        "dense (22046 units); the four-byte BMP area is %d runs of consecutive code points;" % len(run_linear),
        "the reverse map is a two-level index of %d-unit blocks, identical blocks stored once" % size,
        "(%d blocks). %d bytes in all, read-only data." % (len(blocks) // size, total),
    ]
    write_output(args.out, "gb18030_tables.inc", "gb18030.py", comment, sources, body)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Generates codecs/cjk/tables/big5_tables.inc, the Big5-HKSCS decoding table
and encoding index shared by the Big5 and Big5-HKSCS codecs
(codecs/cjk/big5.cpp).

The decoding table holds one UTF-16 unit per two-byte code (lead 81-FE, trail
40-7E or A1-FE), U+FFFD where nothing is assigned:
- Big5 proper (lead A1-F9 outside the user-defined area C6A1-C8FE) as code
  page 950 maps it (unicode-consortium/VENDORS/MICSFT/WINDOWS/CP950.TXT);
- the HKSCS-2008 characters (other/hkscs/hkscs-2008-big5-iso.txt) with their
  ISO/IEC 10646-1:2000 code points: a character outside the BMP or encoded
  only later keeps its compatibility Private Use Area point, which that
  column gives (and which follows the code-page-950 layout of the
  user-defined areas). The four codes standing for a letter with two
  combining marks (88 62, 88 64, 88 A3, 88 A5) keep theirs too;
- the HKSCS compatibility points of other/hkscs/big5cmp.txt decode to the
  character they were unified with, so old text keeps its meaning.

The encoding index is the inverse of the decoding table: of two codes for one
character it keeps the one that is not a compatibility point, and of the
Big5 duplicates (box drawing at A2 A4-A2 A7, A2 7E, A2 A1-A2 A3 and F9 xx,
U+5341 and U+5345) the later code. One-way fallbacks are added for characters
with no code of their own: the code-page-950 code where the consortium's
Big5 table (OBSOLETE/EASTASIA/OTHER/BIG5.TXT) gives a different character
(U+00A2 -> A2 46, U+00A5 -> A2 44, ...), U+2015 -> A2 77, and for the HKSCS
characters added to the BMP after 10646-1:2000 (U+31C0-U+31CF, U+9FA6-...)
their code from the standard's last column.

tests/codecs/test_cn_kr_sources.cpp compares every code with Python 3's
"cp950" and "big5hkscs" codecs as second sources.

Usage, from the project root:
    python3 gen/big5.py [--mappings ../shared/data/mappings] [--out codecs/cjk/tables]
tests/codecs/test_big5.cpp runs this into a temporary folder and compares.
"""

import re
import sys

from cnkr_common import Sources, c_array, load_pairs, parse_args, two_level, write_output

CP950 = "unicode-consortium/VENDORS/MICSFT/WINDOWS/CP950.TXT"
BIG5 = "unicode-consortium/OBSOLETE/EASTASIA/OTHER/BIG5.TXT"
HKSCS = "other/hkscs/hkscs-2008-big5-iso.txt"
COMPAT = "other/hkscs/big5cmp.txt"
ENCODE_BLOCK_BITS = 5
FIXED_FALLBACKS = {0x2015: 0xA277}


def fail(message):
    sys.exit("gen/big5.py: " + message)


def index_of(code):
    lead, trail = code >> 8, code & 0xFF
    if not 0x81 <= lead <= 0xFE:
        return None
    if 0x40 <= trail <= 0x7E:
        return (lead - 0x81) * 157 + trail - 0x40
    if 0xA1 <= trail <= 0xFE:
        return (lead - 0x81) * 157 + trail - 0x62
    return None


def code_of(index):
    lead, t = 0x81 + index // 157, index % 157
    return lead << 8 | (0x40 + t if t < 63 else 0x62 + t)


def user_defined(code):
    """Whether plain Big5 maps the code to the Private Use Area by formula."""
    lead = code >> 8
    return lead <= 0xA0 or lead >= 0xFA or code == 0xF9FE or 0xC6A1 <= code <= 0xC8FE


def main():
    args = parse_args(__doc__.splitlines()[0], "codecs/cjk/tables")
    sources = Sources(args.mappings)
    cp950 = load_pairs(sources.lines(CP950))
    big5 = load_pairs(sources.lines(BIG5))

    hkscs = {}
    for line in sources.lines(HKSCS, "utf-8-sig"):
        fields = line.split()
        if len(fields) == 4 and re.fullmatch("[0-9A-F]{4}", fields[0]):
            hkscs[int(fields[0], 16)] = fields[1:]
    if len(hkscs) != 5009:
        fail("expected 5009 HKSCS-2008 codes, found %d" % len(hkscs))

    compat = {}
    for line in sources.lines(COMPAT, "utf-8-sig"):
        m = re.fullmatch(r"([0-9A-F]{4})\s+([0-9A-F]{4})", line.strip())
        if m:
            compat[int(m.group(1), 16)] = int(m.group(2), 16)
    if len(compat) != 84:
        fail("expected 84 unified compatibility points, found %d" % len(compat))

    decode = {}
    for code, unit in cp950.items():
        if code > 0xFF and not user_defined(code):
            decode[code] = unit
    later = {}  # HKSCS characters that reached the BMP after 10646-1:2000
    for code, (pua, v2000, latest) in hkscs.items():
        unit = int(v2000, 16)
        if unit > 0xFFFF:
            fail("%04X has no BMP point in the 2000 column" % code)
        decode[code] = unit
        if 0xE000 <= unit <= 0xF8FF and re.fullmatch("[0-9A-F]{4}", latest):
            now = int(latest, 16)
            if not 0xE000 <= now <= 0xF8FF:
                later[now] = code
    for code, unified in compat.items():
        if code in decode or unified not in decode:
            fail("compatibility point %04X is assigned or its partner %04X is not" % (code, unified))
        decode[code] = decode[unified]
    for code, unit in decode.items():
        if index_of(code) is None or unit in (0xFFFD,) or unit < 0x80 or 0xD800 <= unit <= 0xDFFF:
            fail("bad entry %04X -> %04X" % (code, unit))

    table = [0xFFFD] * 19782
    for code, unit in decode.items():
        table[index_of(code)] = unit

    # The inverse, with the preferred code of each duplicated character.
    by_unit = {}
    for code in sorted(decode):
        by_unit.setdefault(decode[code], []).append(code)
    encode = {}
    duplicates = 0
    for unit, codes in by_unit.items():
        if len(codes) > 1:
            duplicates += 1
            plain = [c for c in codes if c not in compat]
            if not plain:
                fail("U+%04X has only compatibility codes" % unit)
            encode[unit] = plain[-1]
        else:
            encode[unit] = codes[0]
    if duplicates != 94:
        fail("expected 94 characters with two codes, found %d" % duplicates)

    fallbacks = {}
    for code, unit in big5.items():
        if code > 0xFF and unit != 0xFFFD and code in decode and decode[code] != unit and unit not in encode:
            fallbacks[unit] = code
    for unit, code in list(FIXED_FALLBACKS.items()) + list(later.items()):
        if unit in encode:
            fail("fallback U+%04X already has a code" % unit)
        fallbacks[unit] = code
    encode.update(fallbacks)

    index, blocks = two_level(encode, ENCODE_BLOCK_BITS)
    size = 1 << ENCODE_BLOCK_BITS
    body = ["// Decoding: big5Decode[(lead - 0x81) * 157 + t], t = trail - 0x40 for trail <= 0x7E,",
            "// trail - 0x62 for trail >= 0xA1; U+FFFD where nothing is assigned."]
    body += c_array("char16_t", "big5Decode", table)
    body += ["", "// Encoding: code = big5Encode[big5EncodeBlock[u >> %d] * %d + (u & %d)], lead byte in the" % (
        ENCODE_BLOCK_BITS, size, size - 1), "// high half, 0 for none.",
             "constexpr int big5EncodeBlockBits = %d;" % ENCODE_BLOCK_BITS]
    body += c_array("std::uint16_t", "big5EncodeBlock", index, 16, "%4d")
    body += c_array("std::uint16_t", "big5Encode", blocks)
    total = 2 * (len(table) + len(index) + len(blocks))
    comment = [
        "Big5 with the HKSCS-2008 additions, Private Use Area compatibility points for the",
        "characters outside the BMP or encoded later. %d codes assigned; %d characters with two" % (
            len(decode), duplicates),
        "codes; %d one-way encoding fallbacks. Packing: the decoding table is dense (19782" % len(fallbacks),
        "units); the encoding index is two-level with %d-unit blocks, identical blocks stored" % size,
        "once (%d blocks). %d bytes in all, read-only data." % (len(blocks) // size, total),
    ]
    write_output(args.out, "big5_tables.inc", "big5.py", comment, sources, body)


if __name__ == "__main__":
    main()

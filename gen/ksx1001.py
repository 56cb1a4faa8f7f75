#!/usr/bin/env python3
"""Generates codecs/cjk/tables/ksx1001_tables.inc, the KS X 1001 and CP949
(Unified Hangul Code) tables of the EUC-KR and windows-949 codecs
(codecs/cjk/korean.cpp).

KS X 1001 is taken as of 1992 from the consortium's KSC5601.TXT
(unicode-consortium/OBSOLETE/EASTASIA/KSC/), restricted to the codes whose
two bytes are A1-FE: 986 symbols (rows A1-AC), 2350 Hangul syllables (rows
B0-C8, in Unicode order) and 4888 Hanja (rows CA-FD); no euro sign or
registered sign at A2 E6 and A2 E7 (the 1998 additions), and A4 D4 is the
Hangul filler U+3164.

The CP949 extension is not read but derived: the 8822 Hangul syllables
U+AC00-U+D7A3 that KS X 1001 lacks, in ascending order; extension index e has
lead 81 + e / 178 and trail position e % 178 for e < 5696, else lead
A1 + (e - 5696) / 84 and position (e - 5696) % 84, the positions running over
A-Z, a-z, then 81 upward (extension_code below; korean.cpp decodes by the
inverse). The script checks the derived codes against the extension part of
KSC5601.TXT, which lists them.

tests/codecs/test_cn_kr_sources.cpp compares every code with Python 3's
"euc_kr" and "cp949" codecs as second sources.

Usage, from the project root:
    python3 gen/ksx1001.py [--mappings ../shared/data/mappings] [--out codecs/cjk/tables]
tests/codecs/test_korean.cpp runs this into a temporary folder and compares.
"""

import sys

from cnkr_common import Sources, c_array, load_pairs, parse_args, two_level, write_output

KSC = "unicode-consortium/OBSOLETE/EASTASIA/KSC/KSC5601.TXT"
REVERSE_BLOCK_BITS = 5


def fail(message):
    sys.exit("gen/ksx1001.py: " + message)


def extension_code(e):
    if e < 5696:
        lead, t = 0x81 + e // 178, e % 178
    else:
        lead, t = 0xA1 + (e - 5696) // 84, (e - 5696) % 84
    trail = 0x41 + t if t < 26 else (0x61 + t - 26 if t < 52 else 0x81 + t - 52)
    return lead << 8 | trail


def main():
    args = parse_args(__doc__.splitlines()[0], "codecs/cjk/tables")
    sources = Sources(args.mappings)
    uhc = load_pairs(sources.lines(KSC))
    ksx = {c: u for c, u in uhc.items() if 0xA1 <= c >> 8 <= 0xFE and 0xA1 <= c & 0xFF <= 0xFE}

    symbols = [c for c in ksx if c >> 8 <= 0xAC]
    hangul = sorted(c for c in ksx if 0xB0 <= c >> 8 <= 0xC8)
    hanja = [c for c in ksx if 0xCA <= c >> 8 <= 0xFD]
    if (len(symbols), len(hangul), len(hanja), len(ksx)) != (986, 2350, 4888, 8224):
        fail("unexpected KS X 1001 counts")
    if 0xA2E6 in ksx or 0xA2E7 in ksx or ksx.get(0xA4D4) != 0x3164:
        fail("the source is not the 1992 edition")
    syllables = [ksx[c] for c in hangul]
    if syllables != sorted(syllables) or any(not 0xAC00 <= u <= 0xD7A3 for u in syllables):
        fail("the Hangul rows are not syllables in Unicode order")
    if [divmod(i, 94) for i in range(2350)] != [((c >> 8) - 0xB0, (c & 0xFF) - 0xA1) for c in hangul]:
        fail("the Hangul rows are not filled in order")
    if len(set(ksx.values())) != len(ksx):
        fail("a character has two KS X 1001 codes")

    decode = [0xFFFD] * (94 * 94)
    for code, unit in ksx.items():
        decode[((code >> 8) - 0xA1) * 94 + (code & 0xFF) - 0xA1] = unit

    in_ksx = set(syllables)
    extension = [u for u in range(0xAC00, 0xD7A4) if u not in in_ksx]
    if len(extension) != 8822:
        fail("expected 8822 extension syllables")
    listed = {c: u for c, u in uhc.items() if c not in ksx and c > 0xFF}
    if listed != {extension_code(e): u for e, u in enumerate(extension)}:
        fail("the extension formula disagrees with the source's extension codes")

    ks_position = {u: i for i, u in enumerate(syllables)}
    syllable_codes = []
    e = 0
    for u in range(0xAC00, 0xD7A4):
        if u in ks_position:
            p = ks_position[u]
            syllable_codes.append((0xB0 + p // 94) << 8 | (0xA1 + p % 94))
        else:
            syllable_codes.append(extension_code(e))
            e += 1

    reverse = {u: c for c, u in ksx.items() if not 0xAC00 <= u <= 0xD7A3}
    index, blocks = two_level(reverse, REVERSE_BLOCK_BITS)
    size = 1 << REVERSE_BLOCK_BITS

    body = ["// KS X 1001: ksDecode[(lead - 0xA1) * 94 + trail - 0xA1] for lead and trail A1-FE;",
            "// U+FFFD for the empty cells and the user-defined rows C9 and FE."]
    body += c_array("char16_t", "ksDecode", decode)
    body += ["", "// Hangul syllables U+AC00-U+D7A3: the KS X 1001 code (both bytes A1-FE) or else the",
             "// CP949 extension code (trail below A1), by u - 0xAC00."]
    body += c_array("std::uint16_t", "ksSyllableCode", syllable_codes)
    body += ["", "// The CP949 extension syllables in ascending order, by extension index."]
    body += c_array("char16_t", "cp949Extension", extension)
    body += ["", "// KS X 1001 codes of the characters other than Hangul syllables:",
             "// code = ksReverse[ksReverseBlock[u >> %d] * %d + (u & %d)], 0 for none." % (
                 REVERSE_BLOCK_BITS, size, size - 1),
             "constexpr int ksReverseBlockBits = %d;" % REVERSE_BLOCK_BITS]
    body += c_array("std::uint16_t", "ksReverseBlock", index, 16, "%3d")
    body += c_array("std::uint16_t", "ksReverse", blocks)
    total = 2 * len(decode) + 2 * len(syllable_codes) + 2 * len(extension) + 2 * len(index) + 2 * len(blocks)
    comment = [
        "KS X 1001 as of 1992 (8224 characters) and the 8822 syllables of the CP949 extension.",
        "Packing: the decoding table is dense (94 x 94 units); the 11172 Hangul syllables are",
        "encoded through one dense table of KS X 1001 and extension codes; the other characters",
        "through a two-level index of %d-unit blocks," % size,
        "identical blocks stored once (%d blocks). %d bytes in all, read-only data." % (len(blocks) // size, total),
    ]
    write_output(args.out, "ksx1001_tables.inc", "ksx1001.py", comment, sources, body)


if __name__ == "__main__":
    main()

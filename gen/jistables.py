#!/usr/bin/env python3
"""Generates the character-set tables of the Japanese conversion rules
(codecs/cjk/jpunicodeconv.cpp):

- codecs/cjk/tables/jis0208.inc: JIS X 0208 to Unicode (94 x 94 cells) and
  its reverse, a two-level index by the high byte of the character;
- codecs/cjk/tables/jis0212.inc: the same for JIS X 0212;
- codecs/cjk/tables/jisvendor.inc: the Shift_JIS vendor rows (NEC row 13 at
  lead byte 0x87, the NEC-selected IBM extensions at 0xED-0xEE, the IBM
  extensions at 0xFA-0xFC) and, for encoding, their characters sorted by
  Unicode value.

Sources, under ../shared/data/mappings (pinned by SHA-256 below):
- the Unicode consortium's JIS0208.TXT and JIS0212.TXT, the primary source
  of both character sets;
- its code page 932 table CP932.TXT, for NEC row 13, the vendor rows and
  the IBM extensions placed in JIS X 0212.

What the tables fix on top of the sources:
- JIS X 0208 0x215D is U+FF0D (FULLWIDTH HYPHEN-MINUS), not U+2212;
- JIS X 0208 row 0x2D is NEC row 13, the characters of code page 932 at
  0x8740-0x879C (0x2D21-0x2D7C by the Shift_JIS arithmetic);
- JIS X 0212 cells 0x7373-0x737E and 0x7421-0x747E hold the IBM extensions
  of code page 932 (0xFA40-0xFC4B, in code order) that JIS X 0208 outside
  row 13 and JIS X 0212 lack under code page 932's reading (where JIS X 0208
  0x224C is U+FFE2 and JIS X 0212 0x2243 is U+FFE4), and the NUMERO SIGN:
  exactly 106 characters;
- the reverse tables are the inverse of the forward tables, the lower code
  winning where two codes share a character, with the entries of
  REVERSE_0208_ADDITIONS replacing or adding to the inverse.

Every difference between the generated tables and the sources (the files
above and, as an independent second source, Python's own euc_jp and cp932
codecs) must be listed in the table of deliberate differences of
tests/codecs/test_jptables.cpp, which this script reads: the run fails on a
difference missing there and on a listed one that does not occur. Where the
C library offers the EUC-JP-MS converter (glibc iconv), the IBM cells of
JIS X 0212 are also checked against it.

Usage, from the project root:
    python3 gen/jistables.py [--mappings ../shared/data/mappings] [--out codecs/cjk/tables]
The test tests/codecs/test_jptables.cpp runs this into a temporary folder and
compares the result with the committed files.
"""

import argparse
import ctypes
import ctypes.util
import hashlib
import os
import re
import sys

SCRIPT = "gen/jistables.py"
UC = "unicode-consortium/"
JIS0208_PATH = UC + "OBSOLETE/EASTASIA/JIS/JIS0208.TXT"
JIS0212_PATH = UC + "OBSOLETE/EASTASIA/JIS/JIS0212.TXT"
CP932_PATH = UC + "VENDORS/MICSFT/WINDOWS/CP932.TXT"
PINNED = {
    JIS0208_PATH: "d54f17ce0e9859231b2eed2c2e66c50ae00a1f97a5822a1c37c8e08c596e9ea4",
    JIS0212_PATH: "e1da1bc0a711ce7b01b50c8853e58548c4b07407337fb7d72d620b76ad0531a9",
    CP932_PATH: "c9bc0b0cd42e0fbcb82a09635bb5abed86afbdd4abc9e76fa5716638217cb59f",
}
DIFFERENCES_FILE = "tests/codecs/test_jptables.cpp"

FIXED_0208 = {0x215D: 0xFF0D}
REVERSE_0208_ADDITIONS = {
    0x2212: 0x215D,
    0xFF0D: 0x215D,
    0xFF02: 0x2149,
    0xFF07: 0x216D,
    0xFF3C: 0x2140,
    0xFF5E: 0x2141,
}
# Code page 932 reads these cells differently from the consortium tables;
# the IBM cells of JIS X 0212 leave out what either set holds under this reading.
CP932_READING_0208 = {0x224C: 0xFFE2}
CP932_READING_0212 = {0x2243: 0xFFE4}
# ... except NUMERO SIGN, which JIS X 0212 has at 0x2271 and the published
# EUC-JP conventions for these cells (the C library's EUC-JP-MS among them)
# still place at 0x742C; the reverse table keeps 0x2271 for it.
IBM_CELLS_KEEP = {0x2116}
IBM_CELLS = [0x7300 + c for c in range(0x73, 0x7F)] + [0x7400 + c for c in range(0x21, 0x7F)]

NEC_ROW13_CELLS = 93  # lead 0x87, trail 0x40-0x9C
VENDOR_CELLS_PER_LEAD = 189  # trail 0x40-0xFC
NEC_SELECTED_OFFSET = NEC_ROW13_CELLS  # leads 0xED-0xEE
IBM_OFFSET = NEC_SELECTED_OFFSET + 2 * VENDOR_CELLS_PER_LEAD  # leads 0xFA-0xFC
VENDOR_SIZE = IBM_OFFSET + 3 * VENDOR_CELLS_PER_LEAD


def fail(message):
    sys.exit("jistables.py: " + message)


def read_pinned(mappings, rel):
    path = os.path.join(mappings, rel)
    with open(path, "rb") as f:
        data = f.read()
    digest = hashlib.sha256(data).hexdigest()
    if digest != PINNED[rel]:
        fail("%s has SHA-256 %s, expected %s" % (rel, digest, PINNED[rel]))
    return data.decode("latin-1")


def parse_mapping(text, columns):
    """Maps the second-to-last column to the last one, hex on both sides."""
    result = {}
    for line in text.splitlines():
        fields = line.split("#")[0].split()
        if len(fields) < columns:
            continue
        code, uni = int(fields[-2], 16), int(fields[-1], 16)
        if code in result:
            fail("code 0x%X listed twice" % code)
        result[code] = uni
    return result


def sjis_to_jis(s1, s2):
    if s2 <= 0x9E:
        r = 2 * s1 - (0xE1 if s1 < 0xA0 else 0x161)
        c = s2 - 0x1F - (1 if s2 > 0x7F else 0)
    else:
        r = 2 * s1 - (0xE0 if s1 < 0xA0 else 0x160)
        c = s2 - 0x7E
    return (r << 8) | c


def vendor_index_to_sjis(i):
    if i < NEC_SELECTED_OFFSET:
        return 0x8740 + i
    if i < IBM_OFFSET:
        j = i - NEC_SELECTED_OFFSET
        return 0xED40 + (j // VENDOR_CELLS_PER_LEAD) * 256 + j % VENDOR_CELLS_PER_LEAD
    j = i - IBM_OFFSET
    return 0xFA40 + (j // VENDOR_CELLS_PER_LEAD) * 256 + j % VENDOR_CELLS_PER_LEAD


def invert(forward, additions=None):
    reverse = {}
    for code in sorted(forward):
        reverse.setdefault(forward[code], code)  # the lower code wins
    reverse.update(additions or {})
    return reverse


def build(mappings):
    j0208 = parse_mapping(read_pinned(mappings, JIS0208_PATH), 3)
    j0212 = parse_mapping(read_pinned(mappings, JIS0212_PATH), 2)
    cp932 = parse_mapping(read_pinned(mappings, CP932_PATH), 2)

    vendor = [cp932.get(vendor_index_to_sjis(i), 0) for i in range(VENDOR_SIZE)]

    f0208 = dict(j0208)
    f0208.update(FIXED_0208)
    for i in range(NEC_ROW13_CELLS):
        if vendor[i]:
            code = sjis_to_jis(0x87, 0x40 + i)
            if code in f0208:
                fail("NEC row 13 cell 0x%04X already taken" % code)
            f0208[code] = vendor[i]

    f0212 = dict(j0212)
    held = set(u for code, u in j0208.items() if code >> 8 != 0x2D) | set(CP932_READING_0208.values())
    held |= set(j0212.values()) | set(CP932_READING_0212.values())
    held -= IBM_CELLS_KEEP
    ibm = [u for u in vendor[IBM_OFFSET:] if u and u not in held]
    if len(ibm) != len(IBM_CELLS):
        fail("%d IBM extensions for %d cells of JIS X 0212" % (len(ibm), len(IBM_CELLS)))
    for code, u in zip(IBM_CELLS, ibm):
        if code in f0212:
            fail("IBM cell 0x%04X already taken" % code)
        f0212[code] = u

    for table in (f0208, f0212):
        for code, u in table.items():
            if not (0x21 <= code >> 8 <= 0x7E and 0x21 <= code & 0xFF <= 0x7E):
                fail("code 0x%04X outside the 94 x 94 cells" % code)
            if not (0 < u <= 0xFFFF) or 0xD800 <= u <= 0xDFFF:
                fail("code 0x%04X maps to U+%04X, not a BMP character" % (code, u))

    r0208 = invert(f0208, REVERSE_0208_ADDITIONS)
    r0212 = invert(f0212)
    return {
        "j0208": j0208, "j0212": j0212, "cp932": cp932,
        "f0208": f0208, "f0212": f0212, "r0208": r0208, "r0212": r0212,
        "vendor": vendor,
    }


# ---------------------------------------------------------------------------
# Checks against the sources and Python's codecs.

def python_euc_jp():
    """Python's euc_jp codec, both ways, split into JIS X 0208 and 0212."""
    d0208, d0212, e0208, e0212 = {}, {}, {}, {}
    for r in range(0x21, 0x7F):
        for c in range(0x21, 0x7F):
            code = (r << 8) | c
            for prefix, table in ((b"", d0208), (b"\x8f", d0212)):
                try:
                    text = (prefix + bytes([r | 0x80, c | 0x80])).decode("euc_jp")
                except UnicodeDecodeError:
                    continue
                if len(text) == 1:
                    table[code] = ord(text)
    for u in range(0x80, 0x10000):
        if 0xD800 <= u <= 0xDFFF:
            continue
        try:
            b = chr(u).encode("euc_jp")
        except UnicodeEncodeError:
            continue
        if len(b) == 2 and b[0] >= 0xA1:
            e0208[u] = ((b[0] & 0x7F) << 8) | (b[1] & 0x7F)
        elif len(b) == 3 and b[0] == 0x8F:
            e0212[u] = ((b[1] & 0x7F) << 8) | (b[2] & 0x7F)
    return d0208, d0212, e0208, e0212


def python_cp932_vendor():
    result = []
    for i in range(VENDOR_SIZE):
        s = vendor_index_to_sjis(i)
        try:
            text = bytes([s >> 8, s & 0xFF]).decode("cp932")
            result.append(ord(text) if len(text) == 1 else 0)
        except UnicodeDecodeError:
            result.append(0)
    return result


def read_differences(root):
    """The table of deliberate differences in the tests: rows
    {"table", "source", first, last, sourceValue, ours, ...}."""
    path = os.path.join(root, DIFFERENCES_FILE)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"// BEGIN deliberate differences\n(.*?)// END deliberate differences", text, re.S)
    if not m:
        fail("no table of deliberate differences in " + DIFFERENCES_FILE)
    row = re.compile(r'\{\s*"([\w-]+)",\s*"([\w.:*-]+)",\s*(0x[0-9A-Fa-f]+),\s*(0x[0-9A-Fa-f]+),'
                     r'\s*(0x[0-9A-Fa-f]+),\s*(0x[0-9A-Fa-f]+),')
    rows = []
    for line in m.group(1).splitlines():
        r = row.search(line)
        if r:
            rows.append((r.group(1), r.group(2)) + tuple(int(r.group(i), 16) for i in range(3, 7)))
    return rows


def check_differences(root, t):
    listed = read_differences(root)
    additions = [(table, first, last) for table, source, first, last, sv, ours in listed if source == "*"]
    points = set((table, source, first, sv, ours) for table, source, first, last, sv, ours in listed
                 if source != "*")

    def added(table, code):
        return any(tab == table and first <= code <= last for tab, first, last in additions)

    d0208, d0212, e0208, e0212 = python_euc_jp()
    comparisons = [
        ("jis0208", "JIS0208.TXT", t["j0208"], t["f0208"]),
        ("jis0208", "python:euc_jp", d0208, t["f0208"]),
        ("jis0212", "JIS0212.TXT", t["j0212"], t["f0212"]),
        ("jis0212", "python:euc_jp", d0212, t["f0212"]),
    ]
    found = set()
    for table, source, theirs, ours in comparisons:
        for code in sorted(set(theirs) | set(ours)):
            a, b = theirs.get(code, 0), ours.get(code, 0)
            if a != b and not (a == 0 and added(table, code)):
                found.add((table, source, code, a, b))

    # Reverse: a character that the sources cannot encode and that ours put
    # in an added range is part of that addition. EUC-JP tries JIS X 0208
    # first, so Python's encoder is compared with both tables in that order;
    # JIS X 0212 codes carry 0x8F0000 there.
    def tagged(r0208, r0212):
        both = dict((u, 0x8F0000 | code) for u, code in r0212.items())
        both.update(r0208)
        return both

    def added_code(code):
        return added("jis0212", code & 0xFFFF) if code >> 16 else added("jis0208", code)

    reverse_comparisons = [
        ("jis0208-reverse", "JIS0208.TXT", invert(t["j0208"]), t["r0208"]),
        ("jis0212-reverse", "JIS0212.TXT", tagged({}, invert(t["j0212"])), tagged({}, t["r0212"])),
        # As the EUC-JP encoder runs without the vendor flags: codes in the
        # added ranges are dropped before the other set is tried.
        ("eucjp-reverse", "python:euc_jp", tagged(e0208, e0212),
         tagged(dict((u, c) for u, c in t["r0208"].items() if not added("jis0208", c)),
                dict((u, c) for u, c in t["r0212"].items() if not added("jis0212", c)))),
    ]
    for table, source, theirs, ours in reverse_comparisons:
        for u in sorted(set(theirs) | set(ours)):
            if u < 0x80:
                continue  # ASCII never reaches the tables
            a, b = theirs.get(u, 0), ours.get(u, 0)
            if a != b and not (a == 0 and added_code(b)):
                found.add((table, source, u, a, b))
    pv = python_cp932_vendor()
    for i, (a, b) in enumerate(zip(pv, t["vendor"])):
        if a != b:
            found.add(("sjis-vendor", "python:cp932", vendor_index_to_sjis(i), a, b))

    unlisted = sorted(found - points)
    absent = sorted(points - found)
    for table, source, key, a, b in unlisted:
        print("unlisted difference: %s %s 0x%04X: source 0x%04X, ours 0x%04X" % (table, source, key, a, b),
              file=sys.stderr)
    for table, source, key, a, b in absent:
        print("listed difference that does not occur: %s %s 0x%04X" % (table, source, key), file=sys.stderr)
    if unlisted or absent:
        fail("the tables and " + DIFFERENCES_FILE + " disagree")


def check_ibm_cells_with_iconv(t):
    """Compares the IBM cells of JIS X 0212 with the C library's EUC-JP-MS, where it has one."""
    libc = ctypes.CDLL(ctypes.util.find_library("c") or None)
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                           ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
    libc.iconv_close.argtypes = [ctypes.c_void_p]
    cd = libc.iconv_open(b"UTF-16LE", b"EUC-JP-MS")
    if cd is None or cd == ctypes.c_void_p(-1).value:
        print("jistables.py: no EUC-JP-MS converter here; IBM cells checked against code page 932 only",
              file=sys.stderr)
        return
    try:
        for code in IBM_CELLS:
            src = bytes([0x8F, (code >> 8) | 0x80, (code & 0xFF) | 0x80])
            inbuf = ctypes.create_string_buffer(src, len(src))
            outbuf = ctypes.create_string_buffer(8)
            inp, outp = ctypes.c_char_p(ctypes.addressof(inbuf)), ctypes.c_char_p(ctypes.addressof(outbuf))
            inleft, outleft = ctypes.c_size_t(len(src)), ctypes.c_size_t(8)
            libc.iconv(cd, None, None, None, None)
            rc = libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp), ctypes.byref(outleft))
            got = int.from_bytes(outbuf.raw[:2], "little") if rc != ctypes.c_size_t(-1).value else 0
            if got != t["f0212"][code]:
                fail("IBM cell 0x%04X: U+%04X here, U+%04X from EUC-JP-MS" % (code, t["f0212"][code], got))
    finally:
        libc.iconv_close(cd)


# ---------------------------------------------------------------------------
# Output.

def header(name, what):
    return [
        "// generated by %s; do not edit" % SCRIPT,
        "// python3 %s --out codecs/cjk/tables" % SCRIPT,
        "//",
    ] + ["// " + line if line else "//" for line in what] + [
        "//",
        "// Sources, under ../shared/data/mappings and pinned by SHA-256 in the generator:",
        "//   " + JIS0208_PATH,
        "//   " + JIS0212_PATH,
        "//   " + CP932_PATH,
        "",
        "namespace ZnJisPrivate {",
        "",
    ]


def hex_rows(values, width, per_line=12, indent="    "):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ", ".join("0x%0*X" % (width, v) for v in values[i:i + per_line]) + ",")
    return lines


def forward_array(table):
    return [table.get(((i // 94 + 0x21) << 8) | (i % 94 + 0x21), 0) for i in range(94 * 94)]


def reverse_arrays(reverse):
    """A 256-entry block index by high byte (0: the shared empty block) and the blocks."""
    index = [0] * 256
    blocks = [[0] * 256]
    for hi in range(256):
        block = [reverse.get((hi << 8) | lo, 0) for lo in range(256)]
        if any(block):
            index[hi] = len(blocks)
            blocks.append(block)
    if len(blocks) > 255:
        fail("too many reverse blocks for an 8-bit index")
    return index, blocks


def charset_file(name, cset, forward, reverse):
    fwd = forward_array(forward)
    index, blocks = reverse_arrays(reverse)
    size = 2 * len(fwd) + len(index) + 2 * 256 * len(blocks)
    mapped = sum(1 for v in fwd if v)
    lines = header(name, [
        "%s, %d mapped cells, %d characters in the reverse direction." % (cset, mapped, len(reverse)),
        "Forward: 94 x 94 16-bit units indexed by (row - 0x21) * 94 + (cell - 0x21), 0 for an empty cell.",
        "Reverse: %s[u >> 8] picks one of %d blocks of 256 16-bit codes (row << 8 | cell)" % (
            name + "FromUnicodeIndex", len(blocks)),
        "indexed by u & 0xFF; block 0 is all zero, so a character of an unmapped block costs no test.",
        "Size: %d bytes." % size,
    ])
    lines.append("alignas(64) const std::uint16_t %sToUnicode[94 * 94] = {" % name)
    lines += hex_rows(fwd, 4)
    lines.append("};")
    lines.append("")
    lines.append("const std::uint8_t %sFromUnicodeIndex[256] = {" % name)
    lines += hex_rows(index, 2, 16)
    lines.append("};")
    lines.append("")
    lines.append("alignas(64) const std::uint16_t %sFromUnicodeBlocks[%d][256] = {" % (name, len(blocks)))
    for n, block in enumerate(blocks):
        his = [hi for hi in range(256) if index[hi] == n] if n else []
        lines.append("    // block %d%s" % (n, ": U+%02X00-U+%02XFF" % (his[0], his[0]) if his else ": empty"))
        lines.append("    {")
        lines += hex_rows(block, 4, 12, "        ")
        lines.append("    },")
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace ZnJisPrivate")
    return "\n".join(lines) + "\n", size


def vendor_file(vendor):
    def sorted_part(lo, hi):
        seen = {}
        for i in range(lo, hi):
            if vendor[i]:
                seen.setdefault(vendor[i], vendor_index_to_sjis(i))  # the first cell wins
        return [(u << 16) | seen[u] for u in sorted(seen)]

    nec = sorted_part(0, IBM_OFFSET)
    ibm = sorted_part(IBM_OFFSET, VENDOR_SIZE)
    size = 2 * len(vendor) + 4 * (len(nec) + len(ibm))
    lines = header("sjisVendor", [
        "Shift_JIS vendor rows of code page 932, %d cells:" % VENDOR_SIZE,
        "  [0, 93): NEC row 13, lead 0x87, trail 0x40-0x9C;",
        "  [93, 471): NEC-selected IBM extensions, leads 0xED-0xEE, trail 0x40-0xFC (189 cells a lead);",
        "  [471, 1038): IBM extensions, leads 0xFA-0xFC, trail 0x40-0xFC.",
        "0 marks an empty cell. For encoding, the characters of the NEC part ([0, 471)) and of the IBM",
        "part ([471, 1038)) sorted by Unicode value, each entry (u << 16) | Shift_JIS code, the",
        "lowest cell winning where a part holds a character twice; searched by bisection.",
        "Size: %d bytes." % size,
    ])
    lines.append("const std::uint16_t sjisVendorToUnicode[%d] = {" % VENDOR_SIZE)
    lines += hex_rows(vendor, 4)
    lines.append("};")
    lines.append("")
    for name, part in (("sjisNecVdcFromUnicode", nec), ("sjisIbmVdcFromUnicode", ibm)):
        lines.append("const std::uint32_t %s[%d] = {" % (name, len(part)))
        lines += hex_rows(part, 8, 8)
        lines.append("};")
        lines.append("")
    lines.append("}  // namespace ZnJisPrivate")
    return "\n".join(lines) + "\n", size


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--mappings", default=os.path.join(root, "..", "shared", "data", "mappings"))
    parser.add_argument("--out", default=os.path.join(root, "codecs", "cjk", "tables"))
    args = parser.parse_args()

    t = build(args.mappings)
    check_differences(root, t)
    check_ibm_cells_with_iconv(t)

    os.makedirs(args.out, exist_ok=True)
    total = 0
    outputs = [
        ("jis0208.inc", charset_file("jis0208", "JIS X 0208 with NEC row 13", t["f0208"], t["r0208"])),
        ("jis0212.inc", charset_file("jis0212", "JIS X 0212 with the IBM extension cells", t["f0212"],
                                     t["r0212"])),
        ("jisvendor.inc", vendor_file(t["vendor"])),
    ]
    for name, (text, size) in outputs:
        with open(os.path.join(args.out, name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)
        total += size
    print("jistables.py: %d bytes of tables" % total)


if __name__ == "__main__":
    main()

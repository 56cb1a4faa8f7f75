#!/usr/bin/env python3
"""Generates codecs/tables/singlebyte.inc, the thirty rows of the table-driven
single-byte codecs (ZnSimpleTextCodec).

Each row maps bytes 0x80-0xFF to UTF-16 units (U+FFFD where the character set
defines nothing). The values come from published mapping tables under
../shared/data/mappings (the Unicode consortium's tables of the ISO 8859
parts, the vendor code pages, KOI8 and Mac OS Roman); HP Roman-8, which no
table there covers, comes from Python 3's codec of it; WINSAMI2 is given
inline below. The few places where a row departs from its source on purpose
are listed in EXCEPTIONS, each with its reason.

The script checks what must stay true of every row: 0x00-0x7F of the source
are ASCII, no byte 0x80-0xFF maps below 0x80, no two bytes map to the same
character, every value is a BMP unit.

Usage, from the project root:
    python3 gen/singlebyte.py [--mappings ../shared/data/mappings] [--out codecs/tables]
The test tests/codecs/test_singlebyte.cpp runs this into a temporary folder
and compares the result with the committed file.
"""

import argparse
import codecs
import hashlib
import os
import sys

OUTPUT_NAME = "singlebyte.inc"
UNDEFINED = 0xFFFD

# Row 27: Windows Sami 2, bytes 0x80-0xBF; 0xC0-0xFF are U+00C0-U+00FF.
WINSAMI2_80_BF = [
    0x20AC, 0xFFFD, 0x010C, 0x0192, 0x010D, 0x01B7, 0x0292, 0x01EE,
    0x01EF, 0x0110, 0x0160, 0x2039, 0x0152, 0xFFFD, 0xFFFD, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0111, 0x01E6, 0x0161, 0x203A, 0x0153, 0xFFFD, 0xFFFD, 0x0178,
    0x00A0, 0x01E7, 0x01E4, 0x00A3, 0x00A4, 0x01E5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x021E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x021F,
    0x00B0, 0x00B1, 0x01E8, 0x01E9, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x014A, 0x014B, 0x0166, 0x00BB, 0x0167, 0x00BD, 0x017D, 0x017E,
]

UC = "unicode-consortium/"
# (name, mib, aliases, source). A source is ("table", path under the
# mappings folder), ("python", codec name) or ("inline", "WINSAMI2").
ROWS = [
    ("KOI8-R", 2084, ["csKOI8R"], ("table", UC + "VENDORS/MISC/KOI8-R.TXT")),
    ("KOI8-U", 2088, ["KOI8-RU"], ("table", UC + "VENDORS/MISC/KOI8-U.TXT")),
    ("ISO-8859-2", 5, ["latin2", "iso-ir-101", "csISOLatin2"], ("table", UC + "ISO8859/8859-2.TXT")),
    ("ISO-8859-3", 6, ["latin3", "iso-ir-109", "csISOLatin3"], ("table", UC + "ISO8859/8859-3.TXT")),
    ("ISO-8859-4", 7, ["latin4", "iso-ir-110", "csISOLatin4"], ("table", UC + "ISO8859/8859-4.TXT")),
    ("ISO-8859-5", 8, ["cyrillic", "iso-ir-144", "csISOLatinCyrillic"], ("table", UC + "ISO8859/8859-5.TXT")),
    ("ISO-8859-6", 82, ["ISO-8859-6-I", "ECMA-114", "ASMO-708", "arabic", "iso-ir-127", "csISOLatinArabic"],
     ("table", UC + "ISO8859/8859-6.TXT")),
    ("ISO-8859-7", 10, ["ECMA-118", "greek", "iso-ir-126", "csISOLatinGreek"], ("table", UC + "ISO8859/8859-7.TXT")),
    ("ISO-8859-8", 85, ["ISO 8859-8-I", "iso-ir-138", "hebrew", "csISOLatinHebrew"],
     ("table", UC + "ISO8859/8859-8.TXT")),
    ("ISO-8859-9", 12, ["iso-ir-148", "latin5", "csISOLatin5"], ("table", UC + "ISO8859/8859-9.TXT")),
    ("ISO-8859-10", 13, ["iso-ir-157", "latin6", "ISO-8859-10:1992", "csISOLatin6"],
     ("table", UC + "ISO8859/8859-10.TXT")),
    ("ISO-8859-13", 109, [], ("table", UC + "ISO8859/8859-13.TXT")),
    ("ISO-8859-14", 110, ["iso-ir-199", "latin8", "iso-celtic"], ("table", UC + "ISO8859/8859-14.TXT")),
    ("ISO-8859-16", 112, ["iso-ir-226", "latin10"], ("table", UC + "ISO8859/8859-16.TXT")),
    ("IBM850", 2009, ["CP850", "csPC850Multilingual"], ("table", UC + "VENDORS/MICSFT/PC/CP850.TXT")),
    ("IBM874", -874, ["CP874"], ("table", UC + "VENDORS/MICSFT/WINDOWS/CP874.TXT")),
    ("IBM866", 2086, ["CP866", "csIBM866"], ("table", UC + "VENDORS/MICSFT/PC/CP866.TXT")),
] + [
    ("windows-125%d" % i, 2250 + i, ["CP125%d" % i], ("table", UC + "VENDORS/MICSFT/WINDOWS/CP125%d.TXT" % i))
    for i in range(9)
] + [
    ("macintosh", 2027, ["Apple Roman", "MacRoman"], ("table", UC + "VENDORS/APPLE/ROMAN.TXT")),
    ("WINSAMI2", -165, ["WS2"], ("inline", "WINSAMI2")),
    ("TIS-620", 2259, ["ISO 8859-11"], ("table", UC + "VENDORS/MICSFT/WINDOWS/CP874.TXT")),
    ("hp-roman8", 2004, ["roman8", "csHPRoman8"], ("python", "hp_roman8")),
]

# Deliberate departures from the source, by row name: (byte, value, reason).
EXCEPTIONS = {
    "ISO-8859-7": [
        (0xA4, UNDEFINED, "the 1987 edition has no euro sign"),
        (0xA5, UNDEFINED, "the 1987 edition has no drachma sign"),
        (0xAA, UNDEFINED, "the 1987 edition has no ypogegrammeni"),
    ],
    "ISO-8859-8": [
        (0xAF, 0x203E, "the 1988 edition names an overline, not a macron"),
        (0xFD, UNDEFINED, "the 1988 edition has no left-to-right mark"),
        (0xFE, UNDEFINED, "the 1988 edition has no right-to-left mark"),
    ],
    "TIS-620": [(0xA0, UNDEFINED, "TIS 620 leaves A0 undefined; code page 874 puts a no-break space there")],
    "hp-roman8": [(b, UNDEFINED, "HP Roman-8 defines no characters at 80-9F") for b in range(0x80, 0xA0)],
    "macintosh": [
        (0xDB, 0x20AC, "the euro sign of Mac OS 8.5 and later"),
        (0xF0, 0xF8FF, "the Apple logo in the private use area"),
    ],
}


def read_consortium_table(path):
    """Parses a consortium mapping table: "0xXX<TAB>0xYYYY<TAB># name".
    Lines with no second column are undefined positions."""
    mapping = {}
    with open(path, encoding="utf-8", errors="strict") as f:
        for line in f:
            # The PC code page tables end with a DOS end-of-file mark.
            line = line.split("#", 1)[0].replace("\x1a", "").strip()
            if not line:
                continue
            fields = line.split()
            byte = int(fields[0], 16)
            if byte > 0xFF:
                raise SystemExit("%s: code %s is not a single byte" % (path, fields[0]))
            if len(fields) < 2:
                continue
            if "+" in fields[1] or not fields[1].lower().startswith("0x"):
                raise SystemExit("%s: byte %02X maps to a sequence %s" % (path, byte, fields[1]))
            mapping[byte] = int(fields[1], 16)
    return mapping


def read_python_codec(name):
    mapping = {}
    for byte in range(256):
        try:
            text = bytes([byte]).decode(name)
        except UnicodeDecodeError:
            continue
        if len(text) != 1:
            raise SystemExit("codec %s: byte %02X decodes to %d characters" % (name, byte, len(text)))
        mapping[byte] = ord(text)
    return mapping


def build_row(name, source, mappings_dir, digests):
    kind, what = source
    if kind == "table":
        path = os.path.join(mappings_dir, what)
        with open(path, "rb") as f:
            digests[what] = hashlib.sha256(f.read()).hexdigest()
        mapping = read_consortium_table(path)
    elif kind == "python":
        mapping = read_python_codec(what)
        digests["Python 3 codec " + what] = None
    else:
        mapping = {b: b for b in range(0x80)}
        for i, value in enumerate(WINSAMI2_80_BF):
            mapping[0x80 + i] = value
        for b in range(0xC0, 0x100):
            mapping[b] = b
    # Mac OS Roman's table leaves the ASCII controls out; where present they must be ASCII.
    for b in range(0x80):
        if mapping.get(b, b) != b or (b not in mapping and 0x20 <= b < 0x7F):
            raise SystemExit("%s: byte %02X is not ASCII in the source" % (name, b))
    values = [mapping.get(b, UNDEFINED) for b in range(0x80, 0x100)]
    for byte, value, _ in EXCEPTIONS.get(name, []):
        values[byte - 0x80] = value
    seen = {}
    for i, value in enumerate(values):
        if value < 0x80 or value > 0xFFFF:
            raise SystemExit("%s: byte %02X maps to U+%04X" % (name, 0x80 + i, value))
        if value != UNDEFINED:
            if value in seen:
                raise SystemExit("%s: bytes %02X and %02X both map to U+%04X" % (name, seen[value], 0x80 + i, value))
            seen[value] = 0x80 + i
    return values


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def render(rows, digests):
    out = []
    out.append("// generated by gen/singlebyte.py; do not edit")
    out.append("// command: python3 gen/singlebyte.py --mappings ../shared/data/mappings --out codecs/tables")
    out.append("//")
    out.append("// The thirty rows of the single-byte codecs, in registry order. Each row: the")
    out.append("// name, up to seven aliases (unused slots null), the MIB number, and 128 UTF-16")
    out.append("// units for bytes 0x80-0xFF, U+FFFD where the character set defines nothing.")
    out.append("// Packed as plain arrays: 30 x 128 x 2 = 7680 bytes of values, read-only data.")
    out.append("//")
    out.append("// Sources (SHA-256 of the file as read):")
    for what, digest in digests.items():
        out.append("//   %s%s" % (what, "  " + digest if digest else ""))
    out.append("//   WINSAMI2: given in gen/singlebyte.py")
    out.append("// Departures from the sources:")
    for name, entries in EXCEPTIONS.items():
        reasons = {}
        for byte, value, reason in entries:
            reasons.setdefault(reason, []).append((byte, value))
        for reason, items in reasons.items():
            where = ", ".join("%02X=%s" % (b, "undefined" if v == UNDEFINED else "U+%04X" % v) for b, v in items)
            if len(items) > 4:
                where = "%02X-%02X undefined" % (items[0][0], items[-1][0])
            out.append("//   %s %s: %s" % (name, where, reason))
    out.append("")
    for index, (name, mib, aliases, _, values) in enumerate(rows):
        out.append("    // %d" % index)
        alias_list = ", ".join(c_string(a) for a in aliases)
        out.append("    {%s, {%s}, %d," % (c_string(name), alias_list, mib))
        out.append("     {")
        for line in range(16):
            chunk = values[line * 8:line * 8 + 8]
            out.append("         " + ", ".join("0x%04X" % v for v in chunk) + ",")
        out.append("     }},")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mappings", default=os.path.join("..", "shared", "data", "mappings"))
    parser.add_argument("--out", default=os.path.join("codecs", "tables"))
    args = parser.parse_args()
    digests = {}
    rows = []
    for name, mib, aliases, source in ROWS:
        if len(aliases) > 7:
            raise SystemExit("%s: more than seven aliases" % name)
        rows.append((name, mib, aliases, source, build_row(name, source, args.mappings, digests)))
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, OUTPUT_NAME), "w", encoding="ascii", newline="\n") as f:
        f.write(render(rows, digests))


if __name__ == "__main__":
    main()

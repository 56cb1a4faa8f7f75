#!/usr/bin/env python3
"""Generates codecs/tables/detectmodels.inc, the language models of the
content-based codec detection (codecs/contentdetector.cpp).

Two kinds of model, both plain frequency facts:
  - alphabetic languages: the 61 most frequent characters (lower case; the
    other ASCII letters fold into one class, the other ASCII characters into
    another, every other character into a third) and the cost of each class after each class, in eighths of
    a bit (-8 log2 p, add-one smoothed, clipped to 255);
  - Chinese, Japanese and Korean: the most frequent non-ASCII characters with
    their cost, and the cost of any other character.

The text comes from two sources on the machine, read as UTF-8:
  - the Universal Declaration of Human Rights in Unicode (../shared/corpora/udhr,
    the OHCHR's text, published for free reproduction; see its SOURCE.md);
  - the translations (msgstr) of Debian's gettext message catalogues under
    /usr/share/locale, each under its package's licence (mostly GPL/LGPL);
    only the catalogues named in gen/detectmodels.sources are read, so the
    table depends on pinned files. The others stay out: the evaluation in
    bench/detect reads them as held-out text.

Usage, from the project root:
    python3 gen/detectmodels.py [--udhr ../shared/corpora/udhr] [--out codecs/tables]
    python3 gen/detectmodels.py --pick   # rewrites gen/detectmodels.sources
Exit status 77 when a source file is missing or changed, or Python's Unicode
data is not the pinned version (the test then skips).
The test tests/codecs/test_contentdetection.cpp regenerates the table into a
temporary folder and compares it with the committed file.
"""

import argparse
import glob
import hashlib
import math
import os
import re
import struct
import sys
import unicodedata

OUTPUT_NAME = "detectmodels.inc"
SOURCES_NAME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "detectmodels.sources")
TOP_CHARACTERS = 61
CLASS_ASCII_OTHER = 61
CLASS_RARE = 62
CLASS_ASCII_LETTER = 63
CLASSES = 64
CJK_TOP = 1500
MO_FILES_PER_LANGUAGE = 14
# Lower case and letters come from Python's character data: another version
# may fold a few characters otherwise, so it counts as a missing source.
UNICODE_VERSION = "14.0.0"

# (model name, UDHR files, locale folder, kind)
LANGUAGES = [
    ("en", ["eng"], "en_GB", "alpha"), ("fr", ["fra"], "fr", "alpha"), ("de", ["deu_1996"], "de", "alpha"),
    ("es", ["spa"], "es", "alpha"), ("it", ["ita"], "it", "alpha"), ("pt", ["por_PT", "por_BR"], "pt", "alpha"),
    ("nl", ["nld"], "nl", "alpha"), ("sv", ["swe"], "sv", "alpha"), ("da", ["dan"], "da", "alpha"),
    ("fi", ["fin"], "fi", "alpha"), ("ca", ["cat"], "ca", "alpha"), ("is", ["isl"], "is", "alpha"),
    ("pl", ["pol"], "pl", "alpha"), ("cs", ["ces"], "cs", "alpha"), ("sk", ["slk"], "sk", "alpha"),
    ("hu", ["hun"], "hu", "alpha"), ("sl", ["slv"], "sl", "alpha"), ("hr", ["hrv"], "hr", "alpha"),
    ("ro", ["ron_2006"], "ro", "alpha"), ("lt", ["lit"], "lt", "alpha"), ("lv", ["lav"], "lv", "alpha"),
    ("et", ["est"], "et", "alpha"), ("tr", ["tur"], "tr", "alpha"), ("vi", ["vie"], "vi", "alpha"),
    ("ru", ["rus"], "ru", "alpha"), ("uk", ["ukr"], "uk", "alpha"), ("bg", ["bul"], "bg", "alpha"),
    ("be", ["bel"], "be", "alpha"), ("sr", ["srp_cyrl"], "sr", "alpha"), ("mk", ["mkd"], "mk", "alpha"),
    ("el", ["ell_monotonic"], "el", "alpha"), ("he", ["heb"], "he", "alpha"), ("ar", ["arb"], "ar", "alpha"),
    ("fa", ["pes_1"], "fa", "alpha"), ("th", ["tha"], "th", "alpha"),
    ("zh-Hans", ["cmn_hans"], "zh_CN", "cjk"), ("zh-Hant", ["cmn_hant"], "zh_TW", "cjk"),
    ("ja", ["jpn"], "ja", "cjk"), ("ko", ["kor"], "ko", "cjk"),
]

FORMAT_DIRECTIVE = re.compile(r"%[-+ #0-9.*]*[a-zA-Z]|\{[0-9a-z_]*\}|<[^>]{0,40}>|&[a-z]+;|_(?=\w)")


def mo_translations(path):
    """The msgstr texts of a gettext catalogue, or [] when it is not UTF-8."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 28:
        return []
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">" if magic == 0xDE120495 else None
    if order is None:
        return []
    count, _, translated = struct.unpack(order + "III", data[8:20])
    texts = []
    for i in range(count):
        length, offset = struct.unpack(order + "II", data[translated + 8 * i:translated + 8 * i + 8])
        raw = data[offset:offset + length]
        if i == 0 and b"charset=" in raw and b"charset=UTF-8" not in raw.replace(b"utf-8", b"UTF-8"):
            return []
        if i == 0 and raw.startswith(b"Project-Id") or b"Content-Type:" in raw:
            continue
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            continue
        texts.extend(part for part in text.split("\0") if part)
    return texts


def mo_text(path):
    return "\n".join(FORMAT_DIRECTIVE.sub("", t) for t in mo_translations(path))


def udhr_text(udhr, name):
    with open(os.path.join(udhr, "udhr_%s.xml" % name), encoding="utf-8") as f:
        xml = f.read()
    body = re.sub(r"<[^>]*>", " ", xml.split("<title", 1)[-1])
    return re.sub(r"\s+", " ", body.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">"))


def locale_catalogues(folder):
    return sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % folder))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def pick_sources():
    """Every second catalogue of each language (the others are held out), up to a cap."""
    lines = []
    for name, _, folder, _ in LANGUAGES:
        chosen = [p for p in locale_catalogues(folder)[::2] if mo_text(p)][:MO_FILES_PER_LANGUAGE]
        lines.extend("%s %s %s" % (name, p, sha256(p)) for p in chosen)
    with open(SOURCES_NAME, "w") as f:
        f.write("# language, catalogue, SHA-256: the training text of gen/detectmodels.py\n")
        f.write("\n".join(lines) + "\n")


def read_sources():
    sources = {}
    with open(SOURCES_NAME) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, path, digest = line.split()
            if not os.path.exists(path) or sha256(path) != digest:
                print("detectmodels: %s is missing or changed" % path, file=sys.stderr)
                sys.exit(77)
            sources.setdefault(name, []).append((path, digest))
    return sources


def fold(ch):
    low = ch.lower()
    return low if len(low) == 1 else ch


# Languages not written in Latin letters: their ASCII letters (untranslated
# words, mostly) fold into the ASCII class, leaving the top places to the
# script's own letters.
NON_LATIN = {"ru", "uk", "bg", "be", "sr", "mk", "el", "he", "ar", "fa", "th"}


def alpha_model(text, latin):
    folded = [fold(c) for c in text]
    counts = {}
    for c in folded:
        if 0x80 <= ord(c) <= 0xFFFF or (latin and c.isalpha()):
            counts[c] = counts.get(c, 0) + 1
    top = sorted(counts, key=lambda c: (-counts[c], ord(c)))[:TOP_CHARACTERS]
    index = {c: i for i, c in enumerate(top)}

    def cls(c):
        if c in index:
            return index[c]
        if ord(c) < 0x80:
            return CLASS_ASCII_LETTER if c.isalpha() else CLASS_ASCII_OTHER
        return CLASS_RARE

    classes = [cls(c) for c in folded]
    unigram = [1] * CLASSES
    bigram = [[1] * CLASSES for _ in range(CLASSES)]
    for a, b in zip(classes, classes[1:]):
        bigram[a][b] += 1
    for a in classes:
        unigram[a] += 1
    total = sum(unigram)
    uni_cost = [min(255, round(-8 * math.log2(n / total))) for n in unigram]
    bi_cost = []
    for row in bigram:
        s = sum(row)
        bi_cost.append([min(255, round(-8 * math.log2(n / s))) for n in row])
    return top, uni_cost, bi_cost


def cjk_model(text):
    counts = {}
    total = 0
    for c in text:
        if ord(c) >= 0x80 and not c.isspace():
            counts[c] = counts.get(c, 0) + 1
            total += 1
    top = sorted(counts, key=lambda c: (-counts[c], ord(c)))[:CJK_TOP]
    top = [c for c in top if ord(c) <= 0xFFFF]
    covered = sum(counts[c] for c in top)
    rare = max(1, total - covered)
    entries = sorted((ord(c), min(255, round(-8 * math.log2(counts[c] / total)))) for c in top)
    # The other characters share the remaining mass, spread over many code points.
    rare_cost = min(255, round(-8 * math.log2(rare / total / 2000)))
    return entries, rare_cost


def c_char(u):
    return "0x%04X" % u


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--udhr", default="../shared/corpora/udhr")
    parser.add_argument("--out", default="codecs/tables")
    parser.add_argument("--pick", action="store_true")
    args = parser.parse_args()
    if args.pick:
        pick_sources()
        return
    if not os.path.exists(os.path.join(args.udhr, "index.xml")):
        print("detectmodels: no UDHR corpus at %s" % args.udhr, file=sys.stderr)
        sys.exit(77)
    if unicodedata.unidata_version != UNICODE_VERSION:
        print("detectmodels: Python's Unicode data is %s, not %s" % (unicodedata.unidata_version, UNICODE_VERSION),
              file=sys.stderr)
        sys.exit(77)
    sources = read_sources()

    alpha_rows, cjk_rows, cjk_chars = [], [], []
    header_sources = []
    for name, udhr_files, _, kind in LANGUAGES:
        parts = [udhr_text(args.udhr, u) for u in udhr_files]
        for u in udhr_files:
            header_sources.append("udhr_%s.xml  %s" % (u, sha256(os.path.join(args.udhr, "udhr_%s.xml" % u))))
        for path, digest in sources.get(name, []):
            parts.append(mo_text(path))
            header_sources.append("%s  %s" % (path, digest))
        text = "\n".join(parts)
        if kind == "alpha":
            alpha_rows.append((name, alpha_model(text, name not in NON_LATIN)))
        else:
            entries, rare = cjk_model(text)
            cjk_rows.append((name, len(cjk_chars), len(entries), rare))
            cjk_chars.extend(entries)

    out = []
    out.append("// generated by gen/detectmodels.py; do not edit")
    out.append("// command: python3 gen/detectmodels.py --udhr ../shared/corpora/udhr --out codecs/tables")
    out.append("//")
    out.append("// Language models of the content detection: for %d alphabetic languages the" % len(alpha_rows))
    out.append("// %d most frequent characters and class-after-class costs in eighths of a bit;" % TOP_CHARACTERS)
    out.append("// for %d CJK languages the most frequent characters and their costs." % len(cjk_rows))
    size = len(alpha_rows) * (TOP_CHARACTERS * 2 + CLASSES + CLASSES * CLASSES) + len(cjk_chars) * 3
    out.append("// About %d bytes of read-only data." % size)
    out.append("//")
    out.append("// Sources (SHA-256 of the file as read):")
    out.append("//   the Universal Declaration of Human Rights in Unicode, ../shared/corpora/udhr")
    out.append("//   (text by the OHCHR, free reproduction; markup by the UDHR in Unicode project):")
    out.extend("//     " + s for s in header_sources if s.startswith("udhr_"))
    out.append("//   translations from Debian's gettext catalogues, each under its package's licence")
    out.append("//   (see /usr/share/doc/PACKAGE/copyright; mostly GPL or LGPL):")
    out.extend("//     " + s for s in header_sources if not s.startswith("udhr_"))
    out.append("")
    out.append("extern const ZnAlphabeticModel znAlphabeticModels[] = {")
    for name, (top, uni, bi) in alpha_rows:
        chars = top + [""] * (TOP_CHARACTERS - len(top))
        out.append('    {"%s",' % name)
        out.append("     {" + ", ".join(c_char(ord(c)) if c else "0" for c in chars) + "},")
        out.append("     {" + ", ".join(str(v) for v in uni) + "},")
        out.append("     {")
        for row in bi:
            out.append("      " + ",".join(str(v) for v in row) + ",")
        out.append("     }},")
    out.append("};")
    out.append("")
    out.append("extern const int znAlphabeticModelCount = %d;" % len(alpha_rows))
    out.append("")
    out.append("extern const ZnCjkCharacterCost znCjkCharacters[] = {")
    for i in range(0, len(cjk_chars), 8):
        out.append("    " + " ".join("{%s, %d}," % (c_char(u), cost) for u, cost in cjk_chars[i:i + 8]))
    out.append("};")
    out.append("")
    out.append("extern const ZnCjkModel znCjkModels[] = {")
    for name, first, count, rare in cjk_rows:
        out.append('    {"%s", %d, %d, %d},' % (name, first, count, rare))
    out.append("};")
    out.append("extern const int znCjkModelCount = %d;" % len(cjk_rows))
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, OUTPUT_NAME), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

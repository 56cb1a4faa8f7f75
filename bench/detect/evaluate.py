#!/usr/bin/python3
"""Accuracy of content-based codec detection: zntext against uchardet, ICU's
charset detector and charset-normalizer, on one labelled corpus in one run.

The corpus is made from held-out text: the translations of Debian's gettext
catalogues that gen/detectmodels.py did not train on (it reads every second
catalogue of a language; this reads the others). Each document, one
catalogue's translations, is encoded with Python's codecs into every
encoding its language is written in (characters the encoding lacks are left
out; a document missing more than 2% is skipped) and cut to at most 4 KB.
The corpus is written under a temporary folder, never into the repository.

An answer is right when it names the encoding, or one that decodes the
document to the same text.

Usage (Debian's python3, for charset_normalizer), from the project root:
    /usr/bin/python3 bench/detect/evaluate.py --zntext build/release/tools/zntext/zntext
"""

import argparse
import codecs
import os
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "gen"))
import detectmodels as models  # noqa: E402  (the generator's language lists and sources)

WESTERN = ["cp1252", "latin_1", "iso8859_15", "cp850", "mac_roman"]
CENTRAL = ["cp1250", "iso8859_2"]
BALTIC = ["cp1257", "iso8859_13", "iso8859_4"]
CYRILLIC = ["cp1251", "iso8859_5", "cp866"]
ENCODINGS = {
    "en": WESTERN, "fr": WESTERN, "de": WESTERN, "es": WESTERN, "it": WESTERN, "pt": WESTERN,
    "nl": WESTERN, "sv": WESTERN, "da": WESTERN, "fi": WESTERN, "ca": WESTERN, "is": WESTERN,
    "pl": CENTRAL, "cs": CENTRAL, "sk": CENTRAL, "hu": CENTRAL, "sl": CENTRAL, "hr": CENTRAL,
    "ro": CENTRAL + ["iso8859_16"], "lt": BALTIC, "lv": BALTIC, "et": BALTIC + ["cp1252"],
    "tr": ["cp1254", "iso8859_9"], "vi": ["cp1258"],
    "ru": CYRILLIC + ["koi8_r"], "uk": CYRILLIC + ["koi8_u"], "bg": CYRILLIC, "be": CYRILLIC,
    "sr": CYRILLIC, "mk": CYRILLIC, "el": ["cp1253", "iso8859_7"], "he": ["cp1255", "iso8859_8"],
    "ar": ["cp1256", "iso8859_6"], "fa": ["cp1256"], "th": ["tis_620", "cp874"],
    "zh-Hans": ["gb2312", "gbk", "gb18030"], "zh-Hant": ["big5", "big5hkscs"],
    "ja": ["shift_jis", "euc_jp", "iso2022_jp"], "ko": ["euc_kr", "cp949"],
}
UNICODE = ["utf_8", "utf_16_le", "utf_16_be", "utf_32_le", "utf_32_be"]
FAMILIES = {
    "Unicode": set(UNICODE),
    "Latin": set(WESTERN + CENTRAL + BALTIC + ["iso8859_16", "cp1258"]),
    "Cyrillic": set(CYRILLIC + ["koi8_r", "koi8_u"]),
    "Greek/Turkish/Hebrew/Arabic/Thai": {"cp1253", "iso8859_7", "cp1254", "iso8859_9", "cp1255", "iso8859_8",
                                         "cp1256", "iso8859_6", "tis_620", "cp874"},
    "Chinese": {"gb2312", "gbk", "gb18030", "big5", "big5hkscs"},
    "Japanese": {"shift_jis", "euc_jp", "iso2022_jp"},
    "Korean": {"euc_kr", "cp949"},
}
DOCUMENTS_PER_LANGUAGE = 10
LIMIT = 4096
ALIASES = {"windows-949": "cp949", "mac-centraleurope": "mac_latin2", "iso-8859-8-i": "iso8859_8",
           "iso-8859-6-i": "iso8859_6", "x-mac-cyrillic": "mac_cyrillic", "ascii": "ascii",
           "euc-tw": None, "ibm424_rtl": None, "ibm424_ltr": None, "ibm420_rtl": None, "ibm420_ltr": None}


def held_out(folder, trained):
    return [p for p in models.locale_catalogues(folder) if p not in trained]


def encode_document(text, encoding):
    """The text in `encoding`, without the characters it lacks, cut to LIMIT bytes."""
    text = text[:LIMIT * 2]
    kept = []
    dropped = 0
    for ch in text:
        try:
            ch.encode(encoding)
            kept.append(ch)
        except UnicodeEncodeError:
            dropped += 1
    if not kept or dropped > 0.02 * len(text):
        return None
    kept = "".join(kept)
    data = kept.encode(encoding)
    if len(data) <= LIMIT:
        return data
    low, high = 0, len(kept)
    while low < high:  # the longest prefix that fits
        mid = (low + high + 1) // 2
        if len(kept[:mid].encode(encoding)) <= LIMIT:
            low = mid
        else:
            high = mid - 1
    return kept[:low].encode(encoding)


def build_corpus(folder):
    trained = set()
    with open(models.SOURCES_NAME) as f:
        for line in f:
            if not line.startswith("#") and line.strip():
                trained.add(line.split()[1])
    docs = []
    for index, (name, _, locale, _) in enumerate(models.LANGUAGES):
        texts = []
        for path in held_out(locale, trained):
            text = models.mo_text(path)
            if len(text) >= 300:
                texts.append(text)
            if len(texts) == DOCUMENTS_PER_LANGUAGE:
                break
        for t, text in enumerate(texts):
            # UTF-8 for every document, the other Unicode forms in turn.
            unicode_forms = ["utf_8", UNICODE[1 + (index + t) % 4]]
            for encoding in ENCODINGS[name] + unicode_forms:
                data = encode_document(text, encoding)
                if data is None:
                    continue
                path = os.path.join(folder, "%s-%d-%s.txt" % (name, t, encoding))
                with open(path, "wb") as f:
                    f.write(data)
                docs.append((path, name, encoding))
    return docs


def python_codec(name):
    if not name or name == "?":
        return None
    key = name.strip().lower()
    if key in ALIASES:
        return ALIASES[key]
    try:
        return codecs.lookup(key).name
    except LookupError:
        try:
            return codecs.lookup(key.replace("-", "_")).name
        except LookupError:
            return None


def same_text(data, truth, answer):
    codec = python_codec(answer)
    if codec is None:
        return False
    if codec == codecs.lookup(truth).name:
        return True
    try:
        return data.decode(codec) == data.decode(truth)
    except (UnicodeDecodeError, LookupError):
        return False


def run_batched(command, paths):
    """`command FILE...` in batches; its "FILE: NAME ..." lines by file."""
    answers = {}
    for i in range(0, len(paths), 400):
        out = subprocess.run(command + paths[i:i + 400], stdout=subprocess.PIPE, check=False).stdout
        for line in out.decode("utf-8", "replace").splitlines():
            path, sep, rest = line.rpartition(": ")
            if not sep:
                continue
            answers[path] = rest.split(" (")[0].strip()
    return answers


def main():
    global LIMIT
    parser = argparse.ArgumentParser()
    parser.add_argument("--zntext", default=os.path.join(ROOT, "build", "release", "tools", "zntext", "zntext"))
    parser.add_argument("--keep", help="write the corpus here and keep it")
    parser.add_argument("--limit", type=int, default=LIMIT, help="bytes per document (default 4096)")
    args = parser.parse_args()
    LIMIT = args.limit

    folder = args.keep or tempfile.mkdtemp(prefix="zntext-detect-")
    os.makedirs(folder, exist_ok=True)
    docs = build_corpus(folder)
    paths = [d[0] for d in docs]

    icu = os.path.join(folder, "icu_detect")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "icu-i18n"], stdout=subprocess.PIPE,
                           check=True).stdout.decode().split()
    subprocess.run(["g++", "-O2", "-o", icu, os.path.join(HERE, "icu_detect.cpp")] + flags, check=True)

    answers = {
        "zntext": run_batched([args.zntext, "detect", "--content"], paths),
        "uchardet": run_batched(["uchardet"], paths),
        "ICU": run_batched([icu], paths),
    }
    try:
        from charset_normalizer import from_bytes
        normalizer = {}
        for p in paths:
            with open(p, "rb") as f:
                best = from_bytes(f.read()).best()
            normalizer[p] = best.encoding if best else None
        answers["charset-normalizer"] = normalizer
    except ImportError:
        print("charset_normalizer is not installed: run with /usr/bin/python3", file=sys.stderr)

    names = list(answers)
    right = defaultdict(lambda: defaultdict(int))
    total = defaultdict(int)
    misses = defaultdict(lambda: defaultdict(int))
    for path, language, encoding in docs:
        with open(path, "rb") as f:
            data = f.read()
        family = next(k for k, v in FAMILIES.items() if encoding in v)
        total[family] += 1
        total["all"] += 1
        for n in names:
            if same_text(data, encoding, answers[n].get(path)):
                right[n][family] += 1
                right[n]["all"] += 1
            elif n == "zntext":
                misses[encoding][answers[n].get(path)] += 1

    languages = len({d[1] for d in docs})
    encodings = len({d[2] for d in docs})
    print("%d documents, %d languages, %d encodings, at most %d bytes each\n" % (len(docs), languages, encodings,
                                                                                 LIMIT))
    print("%-34s %6s " % ("family", "docs") + " ".join("%18s" % n for n in names))
    for family in list(FAMILIES) + ["all"]:
        if total[family]:
            print("%-34s %6d " % (family, total[family]) +
                  " ".join("%17.1f%%" % (100.0 * right[n][family] / total[family]) for n in names))
    print("\nzntext's misses (true encoding: answers):")
    for encoding in sorted(misses):
        print("  %s: %s" % (encoding, ", ".join("%s x%d" % (a, c) for a, c in sorted(misses[encoding].items(),
                                                                                  key=lambda x: -x[1]))))
    if args.keep:
        print("\ncorpus in", folder)
    else:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()

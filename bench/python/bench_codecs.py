"""zntext.decode and zntext.encode against Python's own codecs, in one run.

    PYTHONPATH=build/release/python python3 bench/python/bench_codecs.py

1 MB of text per codec (the same characters for both), the best of several
repetitions; then the cost of one call on a few bytes. Prints MB/s and the
ratio zntext / Python.
"""

import sys
import timeit

import zntext

TEXTS = {
    "Shift_JIS": ("shift_jis", "日本語のテキストとカタカナ、ひらがな。ASCII mixed in 123.\n"),
    "GB18030": ("gb18030", "中文文本，简体与繁體，数字 456 和 English words.\n"),
    "windows-1252": ("cp1252", "Grüße aus Köln – naïve café, “quoted” 12 €.\n"),
}
SIZE = 1 << 20


def best(statement, number):
    return min(timeit.repeat(statement, number=number, repeat=7)) / number


def main():
    print(f"{'codec':14} {'work':7} {'zntext MB/s':>12} {'Python MB/s':>12} {'ratio':>7}")
    for name, (python_name, line) in TEXTS.items():
        text = (line * (SIZE // len(line.encode(python_name)) + 1))
        data = text.encode(python_name)[:SIZE]
        text = data.decode(python_name, errors="ignore")
        data = text.encode(python_name)
        assert zntext.decode(data, name) == text
        megabytes = len(data) / 1e6
        ours = best(lambda: zntext.decode(data, name), 20)
        theirs = best(lambda: data.decode(python_name), 20)
        print(f"{name:14} {'decode':7} {megabytes / ours:12.0f} {megabytes / theirs:12.0f} {theirs / ours:7.2f}")
        ours = best(lambda: zntext.encode(text, name), 20)
        theirs = best(lambda: text.encode(python_name), 20)
        print(f"{name:14} {'encode':7} {megabytes / ours:12.0f} {megabytes / theirs:12.0f} {theirs / ours:7.2f}")

    small = b"tiny"
    ours = best(lambda: zntext.decode(small, "UTF-8"), 200000)
    theirs = best(lambda: small.decode("utf-8"), 200000)
    print(f"\none call on 4 bytes: zntext.decode {ours * 1e9:.0f} ns, bytes.decode {theirs * 1e9:.0f} ns")
    decoder = zntext.Decoder("UTF-8")
    ours = best(lambda: decoder.decode(small), 200000)
    print(f"one Decoder.decode on 4 bytes: {ours * 1e9:.0f} ns")
    regexp = zntext.RegExp("in")
    ours = best(lambda: regexp.search("a string"), 200000)
    print(f"one RegExp.search on 8 characters: {ours * 1e9:.0f} ns")
    return 0


if __name__ == "__main__":
    sys.exit(main())

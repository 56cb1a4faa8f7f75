#!/usr/bin/env python3
"""Writes what Python 3's codecs make of every code of the Chinese and Korean
character sets, for tests/codecs/test_cn_kr_sources.cpp, which compares the
zntext codecs with them (a second source, independent of the mapping tables
the generators read).

Usage: python3 tests/codecs/cnkr_pydump.py OUT PYCODEC...
Lines of OUT:
    D PYCODEC CODE RESULT   decoding CODE (hex bytes): the UTF-16 units in hex
                            joined by "+", or "-" if the codec rejects the code
    E PYCODEC UNIT RESULT   encoding the BMP unit: hex bytes, or "-"
Decoded: every two-byte code with lead 81-FE and trail 40-FE, and for gb18030
the four-byte codes of the BMP area (linear 0-39419). Encoded: U+0080-U+FFFF
outside the surrogates.
"""

import sys


def units(text):
    data = text.encode("utf-16-be")
    return "+".join("%04X" % int.from_bytes(data[i:i + 2], "big") for i in range(0, len(data), 2))


def main():
    out_path, names = sys.argv[1], sys.argv[2:]
    codes = [bytes([lead, trail]) for lead in range(0x81, 0xFF) for trail in range(0x40, 0xFF)]
    four = []
    for linear in range(39420):
        four.append(bytes([0x81 + linear // 12600, 0x30 + linear // 1260 % 10, 0x81 + linear // 10 % 126,
                           0x30 + linear % 10]))
    with open(out_path, "w", encoding="ascii") as out:
        for name in names:
            for code in codes + (four if name == "gb18030" else []):
                try:
                    result = units(code.decode(name))
                except UnicodeDecodeError:
                    result = "-"
                out.write("D %s %s %s\n" % (name, code.hex().upper(), result))
            for u in range(0x80, 0x10000):
                if 0xD800 <= u <= 0xDFFF:
                    continue
                try:
                    result = chr(u).encode(name).hex().upper()
                except UnicodeEncodeError:
                    result = "-"
                out.write("E %s %04X %s\n" % (name, u, result))


if __name__ == "__main__":
    main()

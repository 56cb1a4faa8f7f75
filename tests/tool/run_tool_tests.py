#!/usr/bin/env python3
"""Runs the built zntext tool on the samples in tests/data/tool and checks its
output, standard error and exit status.

Usage: run_tool_tests.py PATH_TO_ZNTEXT

Python's own codecs serve as the independent reference for the expected bytes.
"""

import json
import os
import re
import resource
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

TOOL = None
HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "tool")


def data(name):
    return os.path.join(DATA, name)


def read(name):
    with open(data(name), "rb") as f:
        return f.read()


def zntext(*args, stdin=b""):
    return subprocess.run([TOOL, *args], input=stdin, capture_output=True, timeout=60)


MIXED = read("mixed-utf8.txt").decode("utf-8")

# The built-in table in construction order: (name, MIB, aliases). The registry
# puts each new codec in front, so `zntext codecs` must list them in reverse.
BUILTINS = (
    [("TSCII", 2107, [])]
    + [("iscii-" + s, -3000 - i, []) for i, s in enumerate("dev bng pnj gjr ori tml tlg knd mlm".split())]
    + [
        ("KOI8-R", 2084, ["csKOI8R"]),
        ("KOI8-U", 2088, ["KOI8-RU"]),
        ("ISO-8859-2", 5, ["latin2", "iso-ir-101", "csISOLatin2"]),
        ("ISO-8859-3", 6, ["latin3", "iso-ir-109", "csISOLatin3"]),
        ("ISO-8859-4", 7, ["latin4", "iso-ir-110", "csISOLatin4"]),
        ("ISO-8859-5", 8, ["cyrillic", "iso-ir-144", "csISOLatinCyrillic"]),
        ("ISO-8859-6", 82, ["ISO-8859-6-I", "ECMA-114", "ASMO-708", "arabic", "iso-ir-127", "csISOLatinArabic"]),
        ("ISO-8859-7", 10, ["ECMA-118", "greek", "iso-ir-126", "csISOLatinGreek"]),
        ("ISO-8859-8", 85, ["ISO 8859-8-I", "iso-ir-138", "hebrew", "csISOLatinHebrew"]),
        ("ISO-8859-9", 12, ["iso-ir-148", "latin5", "csISOLatin5"]),
        ("ISO-8859-10", 13, ["iso-ir-157", "latin6", "ISO-8859-10:1992", "csISOLatin6"]),
        ("ISO-8859-13", 109, []),
        ("ISO-8859-14", 110, ["iso-ir-199", "latin8", "iso-celtic"]),
        ("ISO-8859-16", 112, ["iso-ir-226", "latin10"]),
        ("IBM850", 2009, ["CP850", "csPC850Multilingual"]),
        ("IBM874", -874, ["CP874"]),
        ("IBM866", 2086, ["CP866", "csIBM866"]),
    ]
    + [("windows-%d" % n, n + 1000, ["CP%d" % n]) for n in range(1250, 1259)]
    + [
        ("macintosh", 2027, ["Apple Roman", "MacRoman"]),
        ("WINSAMI2", -165, ["WS2"]),
        ("TIS-620", 2259, ["ISO 8859-11"]),
        ("hp-roman8", 2004, ["roman8", "csHPRoman8"]),
        ("GB18030", 114, []),
        ("GBK", 113, ["CP936", "MS936", "windows-936"]),
        ("GB2312", 2025, []),
        ("EUC-JP", 18, []),
        ("ISO-2022-JP", 39, ["JIS7"]),
        ("Shift_JIS", 17, ["SJIS", "MS_Kanji"]),
        ("EUC-KR", 38, []),
        ("windows-949", -949, ["CP949"]),
        ("Big5", 2026, ["Big5-ETen", "CP950"]),
        ("Big5-HKSCS", 2101, []),
        ("UTF-16", 1015, []),
        ("UTF-16BE", 1013, []),
        ("UTF-16LE", 1014, []),
        ("UTF-32", 1017, []),
        ("UTF-32BE", 1018, []),
        ("UTF-32LE", 1019, []),
        ("ISO-8859-15", 111, ["latin9"]),
        ("ISO-8859-1", 4, ["latin1", "CP819", "IBM819", "iso-ir-100", "csISOLatin1"]),
        ("UTF-8", 106, []),
        ("US-ASCII", 3, ["ASCII", "ANSI_X3.4-1968", "iso-ir-6", "us", "IBM367", "cp367", "csASCII", "ISO646-US"]),
    ]
)


def registered_codecs():
    result = zntext("codecs")
    assert result.returncode == 0, result.stderr
    return result.stdout.decode("ascii").splitlines()


class Frame(unittest.TestCase):
    def test_help_lists_every_command_with_its_summary(self):
        result = zntext("--help")
        self.assertEqual(result.returncode, 0)
        out = result.stdout.decode()
        self.assertRegex(out, r"\n  codecs +List the registered codecs")
        self.assertRegex(out, r"\n  transcode +Convert text")

    def test_command_help(self):
        for args, prefix in [
            (["transcode", "--help"], b"Usage: zntext transcode "),
            (["transcode", "-f", "x", "-h"], b"Usage: zntext transcode "),
            (["help", "codecs"], b"Usage: zntext codecs"),
        ]:
            with self.subTest(args=args):
                result = zntext(*args)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith(prefix), result.stdout)
                self.assertEqual(result.stderr, b"")

    def test_usage_errors_exit_2_with_one_line(self):
        cases = [
            [],
            ["nosuchcommand"],
            ["--nosuchoption"],
            ["codecs", "extra"],
            ["transcode", "-t", "UTF-8"],
            ["transcode", "-f", "UTF-8"],
            ["transcode", "-f", "no-such-codec", "-t", "UTF-8"],
            ["transcode", "-f", "UTF-8", "-t", "UTF-8", "--bogus"],
            ["transcode", "-f", "UTF-8", "-t"],
            ["transcode", "-f", "UTF-8", "-t", "UTF-8", "--block-size", "0"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = zntext(*args)
                self.assertEqual(result.returncode, 2)
                if args:
                    self.assertEqual(result.stdout, b"")
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith("zntext: "), lines)


class Codecs(unittest.TestCase):
    def test_lines_follow_the_registry_order_with_mib_and_aliases(self):
        lines = registered_codecs()
        listed = []
        for line in lines:
            fields = line.split("\t")
            self.assertEqual(len(fields), 3, line)
            listed.append((fields[0], int(fields[1]), fields[2].split(",") if fields[2] else []))
        expected = {name: (mib, aliases) for name, mib, aliases in BUILTINS}
        for name, mib, aliases in listed:
            self.assertIn(name, expected)
            self.assertEqual((mib, aliases), expected[name], name)
        # Whatever built-ins exist appear in reverse construction order.
        rank = {entry[0]: i for i, entry in enumerate(reversed(BUILTINS))}
        self.assertEqual([e[0] for e in listed], sorted((e[0] for e in listed), key=rank.get))
        names = [e[0] for e in listed]
        for unicode_name in ("UTF-8", "UTF-16", "UTF-16BE", "UTF-16LE", "UTF-32", "UTF-32BE", "UTF-32LE"):
            self.assertIn(unicode_name, names)
        self.assertEqual(names[0], "US-ASCII")  # constructed after the table's rows
        self.assertEqual(names[1], "UTF-8")


class Transcode(unittest.TestCase):
    def check(self, args, expected_out, stdin=b"", status=0):
        result = zntext("transcode", *args, stdin=stdin)
        self.assertEqual(result.stdout, expected_out)
        self.assertEqual(result.returncode, status, result.stderr)
        return result

    def test_byte_order_marks_choose_the_byte_order(self):
        utf8 = MIXED.encode("utf-8")
        for source, codec in [
            ("mixed-utf16le-bom.txt", "UTF-16"),
            ("mixed-utf16be-bom.txt", "UTF-16"),
            ("mixed-utf32le-bom.txt", "UTF-32"),
        ]:
            with self.subTest(source=source):
                result = self.check(["-f", codec, "-t", "UTF-8", data(source)], utf8)
                self.assertEqual(result.stderr, b"")

    def test_output_does_not_depend_on_block_boundaries(self):
        # Every encoding form, at block sizes that cut every kind of sequence
        # (two-, three- and four-byte UTF-8, surrogate pairs, UTF-32 units).
        cases = [
            ("UTF-8", "mixed-utf8.txt", "UTF-16LE", MIXED.encode("utf-16-le")),
            ("UTF-16", "mixed-utf16be-bom.txt", "UTF-8", MIXED.encode("utf-8")),
            ("UTF-16", "mixed-utf16le-bom.txt", "UTF-32BE", MIXED.encode("utf-32-be")),
            ("UTF-32", "mixed-utf32le-bom.txt", "UTF-16BE", MIXED.encode("utf-16-be")),
            ("utf8", "mixed-utf8.txt", "utf_32le", MIXED.encode("utf-32-le")),
        ]
        for source_codec, source, target, expected in cases:
            for block in (1, 2, 3, 5, 7, 64, 1 << 20):
                with self.subTest(source=source, target=target, block=block):
                    self.check(["-f", source_codec, "-t", target, "--block-size", str(block), data(source)], expected)

    def test_standard_input_and_several_files(self):
        utf8 = read("mixed-utf8.txt")
        self.check(["-f", "UTF-16", "-t", "UTF-8"], utf8, stdin=read("mixed-utf16le-bom.txt"))
        self.check(["-f", "UTF-16", "-t", "UTF-8", "-"], utf8, stdin=read("mixed-utf16le-bom.txt"))
        # Each file is its own stream: the second file's mark is detected anew.
        self.check(
            ["-f", "UTF-16", "-t", "UTF-8", data("mixed-utf16le-bom.txt"), data("mixed-utf16be-bom.txt")], utf8 + utf8
        )

    def test_one_output_stream_gets_one_byte_order_mark(self):
        # The byte-order-detecting UTF-16 encoder writes big-endian after one mark.
        self.check(
            ["-f", "UTF-8", "-t", "UTF-16", data("mixed-utf8.txt"), data("mixed-utf8.txt")],
            b"\xfe\xff" + MIXED.encode("utf-16-be") * 2,
        )

    def test_invalid_input_is_replaced_counted_and_fails(self):
        # (input, expected text, expected count, where the first failure is);
        # the same at every block size.
        cases = [
            (b"ab\xffcd", "ab\ufffdcd", 1, "byte 2 (line 1): FF"),
            (b"\xc3\x28x", "\ufffd(x", 1, "byte 0 (line 1): C3 28"),
            (b"\xed\xa0\x80!", "\ufffd\ufffd\ufffd!", 3, "byte 0 (line 1): ED A0"),  # an encoded surrogate
            (b"abc\xe2\x82", "abc\ufffd", 1, "byte 3 (line 1): E2 82 (cut off at the end)"),
            (b"\xf0\x9f\x98", "\ufffd", 1, "byte 0 (line 1): F0 9F 98 (cut off at the end)"),
            (b"a\nb\nc\xff\n", "a\nb\nc\ufffd\n", 1, "byte 5 (line 3): FF"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for raw, text, count, where in cases:
                path = os.path.join(tmp, "in.txt")
                with open(path, "wb") as f:
                    f.write(raw)
                for block in (1, 2, 1 << 20):
                    with self.subTest(raw=raw, block=block):
                        result = self.check(
                            ["-f", "UTF-8", "-t", "UTF-8", "--block-size", str(block), path], text.encode("utf-8"), status=1
                        )
                        suffix = "" if count == 1 else "s"
                        self.assertEqual(
                            result.stderr.decode(),
                            "zntext: transcode: %s: invalid input at %s\n" % (path, where)
                            + "zntext: transcode: %d invalid input sequence%s, 0 unencodable characters\n"
                            % (count, suffix),
                        )
                        dropped = self.check(
                            ["-c", "-f", "UTF-8", "-t", "UTF-8", "--block-size", str(block), path],
                            text.replace("\ufffd", "").encode("utf-8"),
                            status=1,
                        )
                        self.assertEqual(dropped.stderr, result.stderr)
                        null = self.check(
                            ["--null", "-f", "UTF-8", "-t", "UTF-8", "--block-size", str(block), path],
                            text.replace("\ufffd", "\0").encode("utf-8"),
                            status=1,
                        )
                        self.assertEqual(null.stderr, result.stderr)

    def test_no_replacement_goes_uncounted_and_no_byte_is_swallowed(self):
        # (codec, input, output, count, where): undefined cells, a broken lead
        # whose breaking byte survives, US-ASCII.
        cases = [
            ("windows-1252", b"a\x81b\n", "a\ufffdb\n", 1, "byte 1 (line 1): 81"),
            ("Shift_JIS", b"a\x81 b\n", "a\ufffd b\n", 1, "byte 1 (line 1): 81 20"),
            ("EUC-JP", b"x\n\xa4<\n", "x\n\ufffd<\n", 1, "byte 2 (line 2): A4 3C"),
            ("ASCII", b"caf\xe9", "caf\ufffd", 1, "byte 3 (line 1): E9"),
        ]
        for codec, raw, text, count, where in cases:
            with self.subTest(codec=codec):
                result = self.check(["-f", codec, "-t", "UTF-8"], text.encode("utf-8"), stdin=raw, status=1)
                self.assertEqual(
                    result.stderr.decode(),
                    "zntext: transcode: standard input: invalid input at %s\n" % where
                    + "zntext: transcode: %d invalid input sequence, 0 unencodable characters\n" % count,
                )
        # A character Shift_JIS can only stand in for (81 A0) counts; -c leaves it out.
        result = self.check(["-f", "UTF-8", "-t", "Shift_JIS"], b"\x81\xa0\n", stdin="\u4e02\n".encode(), status=1)
        self.assertEqual(result.stderr, b"zntext: transcode: 0 invalid input sequences, 1 unencodable character\n")
        self.check(["-c", "-f", "UTF-8", "-t", "US-ASCII"], b"caf!", stdin="caf\u00e9!".encode(), status=1)

    def test_lone_surrogates_in_utf16_input(self):
        cases = [
            (b"A\x00\x00\xd8", "A\ufffd"),  # a high surrogate ends the file
            (b"\x00\xd8A\x00", "\ufffdA"),  # a high surrogate without its low one
            (b"\x00\xdcA\x00", "\ufffdA"),  # a low surrogate alone
            (b"A\x00B", "A\ufffd"),  # an odd byte at the end
        ]
        for raw, text in cases:
            for block in (1, 2, 3, 1 << 20):
                with self.subTest(raw=raw, block=block):
                    result = self.check(
                        ["-f", "UTF-16LE", "-t", "UTF-8", "--block-size", str(block)], text.encode("utf-8"), stdin=raw, status=1
                    )
                    self.assertIn(b"1 invalid input sequence,", result.stderr)

    def test_unencodable_characters(self):
        if "ISO-8859-1" not in [line.split("\t")[0] for line in registered_codecs()]:
            self.skipTest("no single-byte target codec registered yet")
        text = "é€x".encode("utf-8")
        result = self.check(["-f", "UTF-8", "-t", "latin1"], b"\xe9?x", stdin=text, status=1)
        self.assertEqual(result.stderr, b"zntext: transcode: 0 invalid input sequences, 1 unencodable character\n")
        self.check(["--null", "-f", "UTF-8", "-t", "latin1"], b"\xe9\x00x", stdin=text, status=1)

    def test_unreadable_file_fails_but_the_others_are_converted(self):
        missing = os.path.join(DATA, "does-not-exist.txt")
        utf8 = read("mixed-utf8.txt")
        result = self.check(["-f", "UTF-8", "-t", "UTF-8", missing, data("mixed-utf8.txt")], utf8, status=2)
        self.assertEqual(result.stderr.decode().count("\n"), 1)
        self.assertIn("does-not-exist.txt", result.stderr.decode())
        result = self.check(["-f", "UTF-8", "-t", "UTF-8", DATA], b"", status=2)
        self.assertIn("directory", result.stderr.decode())

    def test_empty_input(self):
        self.check(["-f", "UTF-16", "-t", "UTF-8"], b"")
        self.check(["-f", "UTF-16", "-t", "UTF-8"], b"", stdin=b"\xff\xfe")


class OtherCommands(unittest.TestCase):
    """The commands of the other families: one strong case of each kind each."""

    def run_on(self, args, stdin=b"", status=0):
        result = zntext(*args, stdin=stdin)
        self.assertEqual(result.returncode, status, (args, result.stderr))
        return result

    def temp(self, content):
        f = tempfile.NamedTemporaryFile(delete=False)
        f.write(content)
        f.close()
        self.addCleanup(os.unlink, f.name)
        return f.name

    def test_detect_marks_html_and_errors(self):
        marked = self.temp(b"\xff\xfe\x00\x00A\x00\x00\x00")
        html = self.temp(b'<html><head><META content="text/html; charset=KOI8-R"></head>')
        out = self.run_on(["detect", marked]).stdout.decode()
        self.assertEqual(out, marked + ": UTF-32LE\n")
        out = self.run_on(["detect", "--html", html]).stdout.decode()
        self.assertEqual(out, html + ": KOI8-R\n")
        self.run_on(["detect", "/no/such/file"], status=2)
        self.run_on(["detect", "--no-such-option"], status=2)

    def test_detect_content_and_transcode_auto(self):
        text = "Съешь же ещё этих мягких французских булок, да выпей чаю."
        koi8 = self.temp(text.encode("koi8_r"))
        sjis = self.temp("日本語の文章です。".encode("shift_jis"))
        out = self.run_on(["detect", koi8, sjis]).stdout.decode()
        self.assertRegex(out, "^" + re.escape(koi8) + r": KOI8-R \(confidence (0\.\d\d|1\.00)\)\n" +
                         re.escape(sjis) + r": Shift_JIS \(confidence")
        listed = self.run_on(["detect", "--all", koi8]).stdout.decode().splitlines()
        self.assertGreater(len(listed), 1)
        self.assertTrue(all(line.startswith("  ") for line in listed[1:]))
        # --content looks past a mark; without it the mark decides.
        marked = self.temp(b"\xef\xbb\xbfplain")
        self.assertEqual(self.run_on(["detect", marked]).stdout.decode(), marked + ": UTF-8\n")
        self.assertEqual(self.run_on(["detect", "--content", marked]).stdout.decode(),
                         marked + ": UTF-8 (confidence 1.00)\n")
        # From a pipe the bytes the detection read are converted too.
        long_text = (text + "\n") * 500
        result = self.run_on(["transcode", "-f", "auto", "-t", "UTF-8"], stdin=long_text.encode("cp1251"))
        self.assertEqual(result.stdout.decode(), long_text)
        self.assertIn(b"decoding as windows-1251", result.stderr)
        result = self.run_on(["transcode", "-f", "auto", "-t", "UTF-8", koi8])
        self.assertEqual(result.stdout.decode(), text)

    def test_grep_lines_counts_and_exit_status(self):
        text = b"abc\nfoo bar\nbaz FOO\n"
        self.assertEqual(self.run_on(["grep", "-n", "foo"], stdin=text).stdout, b"2:foo bar\n")
        self.assertEqual(self.run_on(["grep", "-c", "-i", "foo"], stdin=text).stdout, b"2\n")
        self.assertEqual(self.run_on(["grep", "-o", "[a-z]a[a-z]"], stdin=text).stdout, b"bar\nbaz\n")
        self.run_on(["grep", "xyz"], stdin=text, status=1)
        self.assertTrue(self.run_on(["grep", "("], stdin=text, status=2).stderr)

    def test_replace_with_captures_syntaxes_and_exit_status(self):
        text = "one 12 two 345\nno digits\ncaf\u00e9 9\n".encode()
        out = self.run_on(["replace", "([0-9]+)", "<\\1>"], stdin=text).stdout
        self.assertEqual(out, "one <12> two <345>\nno digits\ncaf\u00e9 <9>\n".encode())
        self.assertEqual(self.run_on(["replace", "-F", "-i", "NO", "a"], stdin=text).stdout.split(b"\n")[1], b"a digits")
        self.assertEqual(self.run_on(["replace", "--glob", "t?o", "X"], stdin=b"two too\n").stdout, b"X X\n")
        raw = b"\xff keep\nx\n"
        self.assertEqual(self.run_on(["replace", "x", "y"], stdin=raw).stdout, b"\xff keep\ny\n")
        self.run_on(["replace", "zzz", "y"], stdin=text, status=1)
        self.run_on(["replace", "(", "y"], stdin=text, status=2)
        self.run_on(["replace", "x"], stdin=text, status=2)

    def test_xml_check_canon_and_events(self):
        bad = self.temp(b"<a>\n  <b></a>")
        result = self.run_on(["xml", "check", bad], status=1)
        self.assertEqual(result.stdout, b"")
        self.assertRegex(result.stderr.decode(), r"^" + bad + r":2:\d+: error: tag mismatch\n$")
        canon = self.run_on(["xml", "canon"], stdin=b'<?xml version="1.0"?><a z="2" y="1"><b/>t&amp;\t</a>')
        self.assertEqual(canon.stdout, b'<a y="1" z="2"><b></b>t&amp;&#9;</a>')
        events = self.run_on(["xml", "events"], stdin=b"<a/>").stdout.decode()
        self.assertIn("startElement", events)
        self.assertIn("endDocument", events)

    def test_xml_is_strict_unless_lenient(self):
        doubled = b'<a x="1" x="2"/>'
        for command in ("check", "events", "canon"):
            self.run_on(["xml", command, "--lenient"], stdin=doubled)
            for strict in ([], ["--strict"]):
                failed = self.run_on(["xml", command, *strict], stdin=doubled, status=1)
                self.assertRegex(failed.stderr.decode(), r"^-:1:\d+: error: duplicate attribute\n$", command)
        # What the default rules let through and the strict check does not.
        for doc in [b"<a>&undeclared;</a>", b"<p:a/>", b"<a>\x01</a>", b"<a>\xff</a>"]:
            with self.subTest(doc=doc):
                self.run_on(["xml", "check"], stdin=doc, status=1)
                self.run_on(["xml", "check", "--lenient"], stdin=doc)
        # Without namespaces a prefix is part of a plain name.
        self.run_on(["xml", "check", "--no-namespaces"], stdin=b"<p:a/>")
        events = self.run_on(["xml", "events", "--no-namespaces"], stdin=b'<p:a xmlns:p="u"/>').stdout.decode()
        self.assertNotIn("startPrefixMapping", events)

    def test_xml_several_files_exit_1_when_any_fails(self):
        good, bad = self.temp(b"<a/>"), self.temp(b"<a>")
        result = self.run_on(["xml", "check", good, bad, good], status=1)
        self.assertEqual(len(result.stderr.decode().splitlines()), 1)
        self.assertTrue(result.stderr.startswith(bad.encode() + b":1:"), result.stderr)
        canon = self.run_on(["xml", "canon", good, good]).stdout
        self.assertEqual(canon, b"<a></a><a></a>")
        self.run_on(["xml", "check", good, "/no/such/file"], status=2)

    def test_xml_external_entities_only_from_the_documents_folder(self):
        top = tempfile.mkdtemp()
        self.addCleanup(__import__("shutil").rmtree, top)
        folder = os.path.join(top, "doc")
        os.mkdir(folder)
        with open(os.path.join(folder, "e.txt"), "w") as f:
            f.write("inside")
        with open(os.path.join(top, "outside.txt"), "w") as f:
            f.write("secret")
        os.symlink(os.path.join(top, "outside.txt"), os.path.join(folder, "link.txt"))
        cases = [("e.txt", b"<a>inside</a>"), ("../outside.txt", b"<a></a>"), ("link.txt", b"<a></a>"),
                 (os.path.join(top, "outside.txt"), b"<a></a>"), ("file://" + os.path.join(top, "outside.txt"), b"<a></a>")]
        doc = os.path.join(folder, "t.xml")
        for system_id, expected in cases:
            with open(doc, "w") as f:
                f.write('<!DOCTYPE a [<!ENTITY e SYSTEM "%s">]><a>&e;</a>' % system_id)
            self.assertEqual(self.run_on(["xml", "canon", "--external", doc]).stdout, expected, system_id)
            self.assertEqual(self.run_on(["xml", "canon", doc]).stdout, b"<a></a>", system_id)

    def test_bjson_round_trip_and_validation(self):
        text = b'{"b":[1,2.5,"x",true],"a":null}'
        block = self.run_on(["bjson", "encode"], stdin=text).stdout
        self.assertEqual(self.run_on(["bjson", "validate", self.temp(block)]).returncode, 0)
        self.assertEqual(self.run_on(["bjson", "decode"], stdin=block).stdout.strip(), b'{"a":null,"b":[1,2.5,"x",true]}')
        self.run_on(["bjson", "validate"], stdin=b"garbage", status=1)
        self.run_on(["bjson", "validate"], stdin=block[: len(block) // 2], status=1)


TREE = os.path.join(DATA, "tree")
GNU_GREP = shutil.which("grep")

# Each row runs `zntext grep ARGS` and GNU grep (given -E unless the row picks
# a dialect, since GNU's default is the basic one) in tests/data/tool/tree,
# and compares output and exit status byte for byte; -r rows compare sorted
# lines, as GNU grep walks folders in directory order.
GREP_TABLE = [
    ["foo", "poem.txt"],
    ["-n", "foo", "poem.txt", "sub/numbers.txt"],
    ["-i", "foo", "poem.txt"],
    ["-c", "foo", "poem.txt", "sub/numbers.txt", "sub/unicode.txt"],
    ["-v", "-n", "o", "poem.txt"],
    ["-w", "foo", "poem.txt"],
    ["-w", "fo*", "poem.txt"],
    ["-w", "-o", "o[a-z]*", "poem.txt"],
    ["-i", "-w", "FOO", "poem.txt"],
    ["-x", "foo", "poem.txt"],
    ["-x", "-n", "foo|five", "poem.txt", "sub/numbers.txt"],
    ["-x", "-e", "foo", "-e", "", "poem.txt"],
    ["-o", "[a-z]+ing", "poem.txt"],
    ["-o", "-n", "(\\w+)@(\\w+)\\.(com|org)", "poem.txt"],
    ["-on", "[0-9]+|[A-Z]+", "poem.txt"],
    ["-o", "o*", "poem.txt"],
    ["-o", "-v", "foo", "poem.txt"],
    ["fox|dog|bar|end|poem", "poem.txt"],
    ["-e", "fox", "-e", "start", "poem.txt"],
    ["-n", "-e", "^the", "-e", "dog$", "poem.txt"],
    ["-F", "(a|b)", "poem.txt"],
    ["-F", "-x", "foo", "poem.txt"],
    ["-F", "-e", "foo", "-e", "bar", "-o", "poem.txt"],
    ["-F", "-i", "-w", "FOO", "poem.txt"],
    ["-G", "a\\(b\\|c\\)", "poem.txt"],
    ["-G", "fo\\+", "-o", "poem.txt"],
    ["-G", "{d}", "poem.txt"],
    ["-G", "^\\(foo\\)*$", "poem.txt"],
    ["-G", "*e", "-o", "poem.txt"],
    ["(a|b)c{0,2}", "-o", "poem.txt"],
    ["-l", "foo", "poem.txt", "sub/numbers.txt", "sub/unicode.txt"],
    ["-l", "-v", "foo", "poem.txt", "sub/numbers.txt"],
    ["-L", "café", "poem.txt", "sub/numbers.txt", "sub/unicode.txt"],
    ["-q", "foo", "poem.txt"],
    ["-q", "zzz", "poem.txt"],
    ["-q", "foo", "nonexistent", "poem.txt"],
    ["-H", "foo", "poem.txt"],
    ["-h", "foo", "poem.txt", "sub/numbers.txt"],
    ["-m", "2", "foo", "poem.txt"],
    ["-m", "0", "foo", "poem.txt"],
    ["-c", "-v", "-m", "3", "foo", "poem.txt"],
    ["-m1", "-A2", "-n", "foo", "sub/numbers.txt"],
    ["-A", "1", "foo", "sub/numbers.txt"],
    ["-B", "2", "-n", "foo", "sub/numbers.txt"],
    ["-A1", "-B1", "-n", "foo", "poem.txt"],
    ["-C", "1", "-n", "foo", "sub/numbers.txt", "poem.txt"],
    ["-C1", "-v", "-n", "e", "sub/numbers.txt"],
    ["-C2", "-c", "foo", "poem.txt"],
    ["-nH", "-A3", "twelve", "sub/numbers.txt"],
    ["-r", "foo", "."],
    ["-r", "-c", "foo"],
    ["-r", "-l", "foo", "sub"],
    ["-ro", "caf.", "sub"],
    ["--color=always", "-n", "-H", "foo", "poem.txt"],
    ["--color=always", "-o", "o+", "poem.txt"],
    ["--color=always", "-C1", "foo", "sub/numbers.txt"],
    ["--color=always", "-v", "-C1", "e", "sub/numbers.txt"],
    ["--color=auto", "foo", "poem.txt"],
    ["--color=never", "foo", "poem.txt"],
    ["-i", "café", "sub/unicode.txt"],
    ["-i", "-o", "straße", "sub/unicode.txt"],
    ["-o", "-i", "f.o", "poem.txt"],
    ["^foo", "poem.txt"],
    ["foo$", "poem.txt"],
    ["^$", "poem.txt"],
    ["", "sub/numbers.txt"],
    ["-c", "", "poem.txt"],
    ["a.*b", "poem.txt"],
    ["-n", "[^a-z ]", "sub/numbers.txt"],
    ["-o", "\\bfoo\\b", "poem.txt"],
    ["-o", "\\<fo+\\>", "poem.txt"],
    ["-G", "-c", "\\<the\\>", "poem.txt"],
    # Rows for the required string that picks candidate lines: what is
    # repeated, optional, bounded, grouped or alternated is not required.
    ["-o", "o{2}", "poem.txt"],
    ["-o", "fo?o", "poem.txt"],
    ["-n", "th(e|is) end", "poem.txt"],
    ["-o", "[a-z]+@[a-z]+\\.org", "poem.txt"],
    ["-c", "in\\b", "poem.txt"],
    ["-i", "-o", "FOO\\w*", "poem.txt"],
    ["x = y \\+ z", "poem.txt"],
    ["-o", "e+n", "poem.txt"],
    ["-o", "ab*c|end", "poem.txt"],
    ["-x", "-i", "FOO", "poem.txt"],
    ["-o", "(fo)+o?bar", "poem.txt"],
    # POSIX bracket classes, read as Unicode categories.
    ["-o", "[[:alpha:]]+", "sub/unicode.txt"],
    ["-o", "[[:upper:]]+", "sub/unicode.txt", "poem.txt"],
    ["-c", "[[:lower:]]", "poem.txt"],
    ["-o", "[[:digit:]]+", "sub/numbers.txt", "poem.txt"],
    ["-o", "[[:alnum:]_]+@", "poem.txt"],
    ["-n", "^[[:space:]]+", "poem.txt"],
    ["-o", "[[:punct:]]+", "poem.txt"],
    ["-o", "[^[:alpha:][:space:]]+", "poem.txt"],
    ["-G", "-o", "[[:xdigit:]]\\{2\\}", "poem.txt"],
    ["-o", "[[:blank:]]+and", "poem.txt"],
    ["-c", "[[:cntrl:]]", "poem.txt"],
    ["[[:nosuch:]]", "poem.txt"],
    ["-n", "end", "sub/unicode.txt"],
    ["-n", "-", "poem.txt"],
    ["--", "-x", "poem.txt"],
    ["-ivc", "FOO", "poem.txt"],
    ["-y", "foo", "poem.txt"],
    ["--count", "--ignore-case", "--regexp=foo", "poem.txt"],
    ["--max-count=1", "--line-number", "--with-filename", "foo", "poem.txt"],
    ["--context=1", "--invert-match", "o", "poem.txt"],
    ["--files-without-match", "dog", "poem.txt", "sub/numbers.txt"],
    ["--files-with-matches", "--no-messages", "dog", "poem.txt", "nonexistent"],
    ["foo", "nonexistent", "poem.txt"],
    ["-s", "foo", "nonexistent"],
    ["foo", "sub"],
    ["--bogus", "foo", "poem.txt"],
    ["-A", "x", "foo", "poem.txt"],
    ["-e"],
]


def address_space(limit):
    """A preexec_fn that caps the child's address space, or None when the
    build cannot run under that cap at all (sanitizers reserve terabytes)."""

    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    probe = subprocess.run([TOOL, "--version"], capture_output=True, preexec_fn=cap)
    return cap if probe.returncode == 0 else None


def feed(child, pieces):
    """Writes the pieces to the child's standard input and closes it, while a
    thread collects its output; returns (stdout, stderr, status)."""
    result = {}
    reader = threading.Thread(target=lambda: result.update(out=child.stdout.read(), err=child.stderr.read()))
    reader.start()
    try:
        for piece in pieces:
            child.stdin.write(piece)
        child.stdin.close()
    except BrokenPipeError:
        pass
    reader.join()
    return result["out"], result["err"], child.wait(timeout=60)


def recursive(args):
    return any(a == "--recursive" or (a.startswith("-") and not a.startswith("--") and "r" in a) for a in args)


@unittest.skipUnless(GNU_GREP, "GNU grep is not installed")
class GrepAgainstGnuGrep(unittest.TestCase):
    def run_both(self, args, stdin=None):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        gnu_args = args if {"-F", "-G"} & set(args) else ["-E", *args]
        gnu = subprocess.run([GNU_GREP, *gnu_args], cwd=TREE, input=stdin, capture_output=True, env=env, timeout=60)
        ours = subprocess.run([TOOL, "grep", *args], cwd=TREE, input=stdin, capture_output=True, env=env, timeout=60)
        return gnu, ours

    def test_table(self):
        for args in GREP_TABLE:
            with self.subTest(args=args):
                gnu, ours = self.run_both(args)
                expected, got = gnu.stdout, ours.stdout
                if recursive(args):
                    expected, got = sorted(expected.splitlines()), sorted(got.splitlines())
                self.assertEqual((got, ours.returncode), (expected, gnu.returncode), ours.stderr)
                # Messages: both or neither, ours with the one prefix.
                self.assertEqual(bool(ours.stderr), bool(gnu.stderr), ours.stderr)
                if ours.stderr:
                    self.assertTrue(ours.stderr.startswith(b"zntext: grep: "), ours.stderr)

    def test_standard_input_and_lines_longer_than_a_block(self):
        long_line = b"x" * (3 << 20) + b" needle " + b"y" * 1000
        text = b"first\n" + long_line + b"\nlast needle\n" + b"tail without feed needle"
        for args in (["-n", "needle"], ["-c", "needle", "-"], ["-o", "needle"], ["-v", "first"]):
            with self.subTest(args=args):
                gnu, ours = self.run_both(args, stdin=text)
                self.assertEqual((ours.stdout, ours.returncode), (gnu.stdout, gnu.returncode))

    def test_help_lists_every_option_the_table_uses(self):
        help_text = zntext("grep", "--help").stdout.decode()
        options = {a.split("=")[0] for args in GREP_TABLE for a in args if a.startswith("-") and len(a) > 1}
        for option in sorted(options - {"--", "--bogus"}):
            with self.subTest(option=option):
                if option.startswith("--"):
                    self.assertIn(option, help_text)
                else:
                    for letter in option[1:]:
                        if letter.isalpha() and letter != "y":  # -y: GNU's old spelling of -i
                            self.assertRegex(help_text, r"-%s[, ]" % letter)


class GrepBeyondGnuGrep(unittest.TestCase):
    def test_encoding_names_the_files_only(self):
        latin1 = "café\nthé\n".encode("cp1252")
        out = zntext("grep", "--encoding", "windows-1252", "café", stdin=latin1)
        self.assertEqual((out.stdout, out.returncode), ("café\n".encode(), 0))
        out = zntext("grep", "--encoding=windows-1252", "--output-encoding=ISO-8859-1", "-n", "é", stdin=latin1)
        self.assertEqual(out.stdout, b"1:caf\xe9\n2:th\xe9\n")
        utf16 = "one\ntwo café\n".encode("utf-16")
        out = zntext("grep", "--encoding", "UTF-16", "-o", "caf.", stdin=utf16)
        self.assertEqual(out.stdout, "café\n".encode())
        # Invalid UTF-8 in a selected line is printed as it was.
        self.assertEqual(zntext("grep", "x", stdin=b"\xff x\nno\n").stdout, b"\xff x\n")

    def test_lines_reach_a_pipe_while_the_writer_keeps_it_open(self):
        for command in (["grep", "foo"], ["grep", "-n", "-v", "bar"], ["replace", "foo", "baz"]):
            with self.subTest(command=command):
                child = subprocess.Popen([TOOL, *command], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                try:
                    child.stdin.write(b"foo 1\n")
                    child.stdin.flush()
                    ready, _, _ = select.select([child.stdout], [], [], 20)
                    self.assertTrue(ready, "no line before the writer closed")
                    self.assertIn(b"1\n", os.read(child.stdout.fileno(), 100))
                finally:
                    child.stdin.close()
                    child.stdout.read()
                    child.wait(timeout=30)

    def test_memory_stays_flat(self):
        # 100 MB of ordinary lines, made as they are written, under a 64 MB
        # address-space limit (the libraries mapped take about 35 MB of it).
        cap = address_space(64 << 20)
        if not cap:
            self.skipTest("the build cannot run under the limit (sanitizers)")
        line = b"The quick brown fox jumps over the lazy dog and keeps running 0123456789\n"
        block = line * 10000
        for command, expected in ((["grep", "-c", "running"], b"1400000\n"),
                                  (["grep", "-c", "-v", "^The"], b"0\n"),
                                  (["replace", "-F", "zebra", "horse"], None)):
            with self.subTest(command=command):
                child = subprocess.Popen([TOOL, *command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, preexec_fn=cap)
                out, err, status = feed(child, [block] * 140)
                if expected is None:
                    self.assertEqual(len(out), 140 * len(block), err)
                else:
                    self.assertEqual(out, expected, err)
                self.assertIn(status, (0, 1), err)

    def test_running_out_of_memory_is_a_clean_error(self):
        # One text node larger than the address space allows.
        cap = address_space(200 << 20)
        if not cap:
            self.skipTest("the build cannot run under the limit (sanitizers)")
        for command in (["xml", "events"], ["grep", "-c", "x"]):
            with self.subTest(command=command):
                child = subprocess.Popen([TOOL, *command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, preexec_fn=cap)
                out, err, status = feed(child, [b"<a>"] + [b"y" * (1 << 20)] * 250 + [b"</a>"])
                self.assertEqual(status, 2, err)
                self.assertIn(err, (b"zntext: %s: out of memory\n" % command[0].encode(),
                                    b"zntext: grep: standard input: a line longer than 256 MiB\n"))

    def test_a_line_too_long_fails_cleanly(self):
        child = subprocess.Popen([TOOL, "grep", "-c", "x"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        chunk = b"y" * (1 << 20)
        try:
            for _ in range(300):
                child.stdin.write(chunk)
        except BrokenPipeError:
            pass
        try:
            child.stdin.close()
        except BrokenPipeError:
            pass
        self.assertEqual(child.wait(timeout=60), 2)
        self.assertIn(b"a line longer than", child.stderr.read())


class ReplaceAgainstSed(unittest.TestCase):
    TEXT = b"abc\none two\nx 12 y 345\naaa\n-a- foo foobar\n"
    # (zntext replace arguments, sed -E script)
    TABLE = [
        (["x*", "-"], "s/x*/-/g"),
        (["b*", "-"], "s/b*/-/g"),
        (["[0-9]+", "<&>"], "s/[0-9]+/<&>/g"),
        (["[0-9]+", "<\\0>"], "s/[0-9]+/<&>/g"),
        (["([a-z]+) ([a-z]+)", "\\2 \\1"], "s/([a-z]+) ([a-z]+)/\\2 \\1/g"),
        (["a", "\\&"], "s/a/\\&/g"),
        (["^a", "X"], "s/^a/X/g"),
        (["a$", "X"], "s/a$/X/g"),
        (["-w", "foo", "X"], "s/\\bfoo\\b/X/g"),
        (["-i", "A", "_"], "s/a/_/gI"),
        (["-e", "-a", "+"], "s/-a/+/g"),
    ]

    @unittest.skipUnless(shutil.which("sed"), "sed is not installed")
    def test_table(self):
        for args, script in self.TABLE:
            with self.subTest(args=args):
                sed = subprocess.run(["sed", "-E", script], input=self.TEXT, capture_output=True,
                                     env=dict(os.environ, LC_ALL="C.UTF-8"))
                ours = zntext("replace", *args, stdin=self.TEXT)
                self.assertEqual(ours.stdout, sed.stdout, ours.stderr)

    def test_references_to_missing_groups_are_errors(self):
        for args in (["(a)", "\\2"], ["a", "\\1"], ["(a)(b)", "\\3x"]):
            with self.subTest(args=args):
                out = zntext("replace", *args, stdin=b"ab\n")
                self.assertEqual((out.returncode, out.stdout), (2, b""))
                self.assertTrue(out.stderr.startswith(b"zntext: replace: "), out.stderr)


class Conventions(unittest.TestCase):
    COMMANDS = ["codecs", "transcode", "detect", "grep", "replace", "xml", "bjson"]

    def test_version(self):
        self.assertRegex(zntext("--version").stdout.decode(), r"^zntext \d+\.\d+\.\d+\n$")
        for command in self.COMMANDS:
            out = zntext(command, "--version")
            self.assertEqual(out.returncode, 0, command)
            self.assertRegex(out.stdout.decode(), r"^zntext %s \d+\.\d+\.\d+\n$" % command)

    def test_every_help_lists_help_and_version(self):
        for command in self.COMMANDS:
            text = zntext(command, "--help").stdout.decode()
            self.assertIn("--help", text, command)
            self.assertIn("--version", text, command)

    def test_errors_carry_the_command_prefix(self):
        cases = [
            ["codecs", "extra"],
            ["transcode", "-f", "nope", "-t", "UTF-8"],
            ["transcode", "-f", "UTF-8", "-t", "UTF-8", "/no/such/file"],
            ["detect", "/no/such/file"],
            ["grep", "--bogus", "x"],
            ["grep", "x", "/no/such/file"],
            ["replace", "x"],
            ["replace", "(", "y"],
            ["xml", "check", "--bogus"],
            ["xml", "events", "/no/such/file"],
            ["bjson", "decode", "/no/such/file"],
            ["bjson", "frobnicate"],
        ]
        for args in cases:
            with self.subTest(args=args):
                out = zntext(*args)
                self.assertEqual(out.returncode, 2)
                lines = out.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("zntext: %s: " % args[0]), lines)

    def test_transcode_lists_codec_names(self):
        names = zntext("transcode", "-l").stdout.decode().splitlines()
        for name in ("UTF-8", "latin1", "Shift_JIS", "windows-1252"):
            self.assertIn(name, names)
        self.assertEqual(len(names), len(set(names)))
        for name in names[:: max(1, len(names) // 10)]:
            self.assertEqual(zntext("transcode", "-f", "UTF-8", "-t", name, stdin=b"a").returncode, 0, name)


class BinaryJsonRefusals(unittest.TestCase):
    def test_inexact_integers_are_refused_unless_lossy(self):
        text = b'{"a": [1, 2,\n  {"id": 505874924095815681}, -505874924095815681]}'
        out = zntext("bjson", "encode", stdin=text)
        self.assertEqual((out.returncode, out.stdout), (1, b""))
        self.assertIn(b":2:10: the integer 505874924095815681 ", out.stderr)
        lossy = zntext("bjson", "encode", "--lossy", stdin=text)
        self.assertEqual(lossy.returncode, 0)
        decoded = zntext("bjson", "decode", stdin=lossy.stdout).stdout
        self.assertEqual(json.loads(decoded)["a"][2]["id"], float(505874924095815681))
        # Exact however large: powers of two, doubles' own spacing, and
        # numbers with fractions or exponents (read as doubles by JSON).
        for fine in (b"[9007199254740992]", b"[9007199254740994]", b"[-9223372036854775808]",
                     b"[1.5e300]", b'["12345678901234567890"]', b"[123456789012345.5]"):
            with self.subTest(text=fine):
                self.assertEqual(zntext("bjson", "encode", stdin=fine).returncode, 0)
        self.assertEqual(zntext("bjson", "encode", stdin=b"[9007199254740993]").returncode, 1)

    def test_a_document_too_large_leaves_no_output(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        source, target = os.path.join(folder, "big.json"), os.path.join(folder, "big.bjson")
        with open(source, "wb") as f:
            # One string of 68 M characters: 136 MB as UTF-16, past the
            # largest container a block can hold.
            f.write(b'["' + b"x" * (68 << 20) + b'"]')
        out = subprocess.run([TOOL, "bjson", "encode", source, target], capture_output=True, timeout=120)
        self.assertEqual(out.returncode, 1)
        self.assertEqual(len(out.stderr.decode().splitlines()), 1, out.stderr)
        self.assertIn(b"does not fit in a block", out.stderr)
        self.assertEqual(os.listdir(folder), ["big.json"])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)

"""Codecs through Python: one-shot and incremental conversions, error handlers, the
codec search function and split points, with Python's own codecs as the reference where
both have the codec."""

import codecs
import io
import random

import pytest

import zntext

# (zntext name, Python name, samples) of codecs whose tables agree on those samples
# (the kana of Python's Big5 table are an extension that zntext's Big5 does not have).
ALL = ("latin", "cyrillic", "japanese", "chinese", "korean", "traditional")
PAIRS = [
    ("UTF-8", "utf-8", ALL),
    ("UTF-16LE", "utf-16-le", ALL),
    ("UTF-32BE", "utf-32-be", ALL),
    ("windows-1252", "cp1252", ALL),
    ("ISO-8859-5", "iso8859-5", ALL),
    ("KOI8-R", "koi8-r", ALL),
    ("Shift_JIS", "shift_jis", ALL),
    ("EUC-JP", "euc_jp", ALL),
    ("GB18030", "gb18030", ALL),
    ("EUC-KR", "euc_kr", ALL),
    ("Big5", "big5", ("traditional",)),
]

SAMPLES = {
    "latin": "Grüße, naïve café — 12 € 3\n",
    "cyrillic": "Привет, мир\n",
    "japanese": "日本語のテキスト、カタカナ\n",
    "chinese": "中文文本，简体\n",
    "korean": "한국어 텍스트\n",
    "traditional": "中文文字，繁體\n",
}


def samples_for(python_name, keys):
    out = []
    for text in (SAMPLES[key] for key in keys):
        try:
            text.encode(python_name)
        except UnicodeEncodeError:
            continue
        out.append(text)
    return out


@pytest.mark.parametrize("name,python_name,keys", PAIRS)
def test_round_trip_agrees_with_python(name, python_name, keys):
    for text in samples_for(python_name, keys):
        data = text.encode(python_name)
        assert zntext.decode(data, name) == text
        assert zntext.encode(text, name) == data


def test_codec_list_and_info():
    names = zntext.codecs()
    assert "UTF-8" in names and "Shift_JIS" in names
    info = zntext.codec_info("utf8")
    assert info["name"] == "UTF-8" and info["mib"] == 106


@pytest.mark.parametrize(
    "data,codec,start,expected_replace,expected_ignore",
    [
        (b"a\x81b", "windows-1252", 1, "a\ufffdb", "ab"),
        (b"ok\xff!", "UTF-8", 2, "ok\ufffd!", "ok!"),
        (b"a\x81 b", "Shift_JIS", 1, "a\ufffd b", "a b"),
    ],
)
def test_error_handlers(data, codec, start, expected_replace, expected_ignore):
    assert zntext.decode(data, codec) == expected_replace
    assert zntext.decode(data, codec, errors="ignore") == expected_ignore
    with pytest.raises(UnicodeDecodeError) as caught:
        zntext.decode(data, codec, errors="strict")
    assert caught.value.start == start
    with pytest.raises(ValueError):
        zntext.decode(data, codec, errors="bogus")


def test_encode_errors_report_code_point_positions():
    with pytest.raises(UnicodeEncodeError) as caught:
        zntext.encode("\U0001F600 é x", "windows-1252", errors="strict")
    assert caught.value.start == 0
    with pytest.raises(UnicodeEncodeError) as caught:
        zntext.encode("\U0001F600 é \u4e00", "windows-1252", errors="strict")
    assert caught.value.start == 0
    with pytest.raises(UnicodeEncodeError) as caught:
        zntext.encode("ab \u4e00", "windows-1252", errors="strict")
    assert caught.value.start == 3
    assert zntext.encode("a\u4e00b", "windows-1252") == b"a?b"
    assert zntext.encode("a\u4e00b", "windows-1252", errors="ignore") == b"ab"


def test_incremental_decoder_carries_split_sequences():
    data = "日本語のテキスト".encode("shift_jis")
    for step in (1, 2, 3, 5):
        decoder = zntext.Decoder("Shift_JIS")
        text = "".join(decoder.decode(data[i:i + step]) for i in range(0, len(data), step))
        text += decoder.decode(b"", final=True)
        assert text == "日本語のテキスト"
        assert decoder.invalid_count == 0


def test_incremental_decoder_final_tail():
    decoder = zntext.Decoder("UTF-8")
    assert decoder.decode(b"a\xe6\x97") == "a"
    assert decoder.decode(b"", final=True) == "\ufffd"
    assert decoder.invalid_count == 1
    strict = zntext.Decoder("UTF-8", errors="strict")
    strict.decode(b"a\xe6\x97")
    with pytest.raises(UnicodeDecodeError):
        strict.decode(b"", final=True)


def test_decoder_counts_equal_the_one_shot_ones():
    rng = random.Random(5)
    data = bytes(rng.randrange(256) for _ in range(5000))
    whole = zntext.Decoder("GB18030")
    text = whole.decode(data, final=True)
    pieces = zntext.Decoder("GB18030")
    parts = []
    at = 0
    while at < len(data):
        step = rng.randrange(1, 64)
        parts.append(pieces.decode(data[at:at + step]))
        at += step
    parts.append(pieces.decode(b"", final=True))
    assert "".join(parts) == text
    assert pieces.invalid_count == whole.invalid_count
    assert pieces.first_invalid_offset == whole.first_invalid_offset


def test_python_codec_registration(tmp_path):
    text = "日本語\nテキスト\n"
    assert text.encode("zntext:Shift_JIS") == text.encode("shift_jis")
    assert text.encode("gb18030").decode("zntext:GB18030") == text
    path = tmp_path / "sample.txt"
    path.write_bytes(text.encode("shift_jis"))
    with open(path, encoding="zntext:Shift_JIS") as file:
        assert file.read() == text
    with open(path, "w", encoding="zntext:EUC-JP") as file:
        file.write(text)
    assert path.read_bytes() == text.encode("euc_jp")
    with pytest.raises(LookupError):
        codecs.lookup("zntext:no-such-codec")
    wrapper = io.TextIOWrapper(io.BytesIO(b"caf\xe9"), encoding="zntext:windows-1252")
    assert wrapper.read() == "café"


@pytest.mark.parametrize("name", ["UTF-8", "UTF-16LE", "Shift_JIS", "GB18030", "Big5", "EUC-KR", "KOI8-R"])
def test_split_points_cut_into_pieces_that_decode_alone(name):
    text = "".join(SAMPLES.values()) * 20
    data = zntext.encode(text, name)
    whole = zntext.decode(data, name)
    rng = random.Random(9)
    for _ in range(50):
        cut = zntext.split_point(name, data, rng.randrange(len(data) + 1))
        assert zntext.decode(data[:cut], name) + zntext.decode(data[cut:], name) == whole


def test_split_point_of_a_stateful_codec():
    assert zntext.split_point("ISO-2022-JP", b"abc", 1) == -1

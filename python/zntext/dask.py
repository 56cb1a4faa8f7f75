"""zntext on a Dask cluster: files in any encoding read as a bag of lines, and the
tool's work (grep, transcode, XML checks, JSON to binary blocks) run over many files.

``read_text`` cuts each file into blocks of about ``blocksize`` bytes at offsets where
decoding can start (``zntext.split_point``) and a line begins, so that no character and
no line is split between partitions; a file whose codec cannot be split (ISO-2022-JP,
whose shift state runs from the start) is one partition. Lines keep their "\\n", and a
line belongs to the block in which it starts, so the bag holds exactly the lines of a
serial read, in order.

Everything here pickles plainly (names and patterns, never compiled objects), so it
runs on a distributed cluster as on the local scheduler.
"""

import glob as _glob
import mmap
import os

import dask.bag as _bag
from dask import delayed as _delayed

import zntext

__all__ = ["check_xml", "grep", "json_to_blocks", "read_text", "transcode"]


def _paths(paths_or_glob):
    if isinstance(paths_or_glob, (str, os.PathLike)):
        pattern = os.fspath(paths_or_glob)
        paths = sorted(_glob.glob(pattern)) if _glob.has_magic(pattern) else [pattern]
    else:
        paths = [os.fspath(path) for path in paths_or_glob]
    if not paths:
        raise FileNotFoundError(f"no file matches {paths_or_glob!r}")
    return paths


def _layout(encoding, head):
    """The codec for blocks after the first, its code unit and its encoded newline.

    The detecting UTF-16 and UTF-32 take their byte order from the file's mark.
    """
    name = zntext.codec_info(encoding)["name"]
    if name in ("UTF-16", "UTF-32"):
        width = 2 if name == "UTF-16" else 4
        little = head[:width] in (b"\xff\xfe", b"\xff\xfe\x00\x00")
        name = f"{name}{'LE' if little else 'BE'}"
    unit = 2 if name.startswith("UTF-16") else 4 if name.startswith("UTF-32") else 1
    newline = zntext.encode("\n", name)
    return name, unit, newline


def _line_start(data, codec, unit, newline, offset):
    """The first offset at or after ``offset`` where a line begins (or len(data))."""
    if offset <= 0:
        return 0
    at = zntext.split_point(codec, data, max(0, offset - len(newline)))
    while True:
        found = data.find(newline, at)
        if found < 0:
            return len(data)
        if (found - at) % unit == 0:
            return found + len(newline)
        at += ((found - at) // unit + 1) * unit  # the next unit boundary


def _lines(text):
    lines = text.split("\n")
    out = [line + "\n" for line in lines[:-1]]
    if lines[-1]:
        out.append(lines[-1])
    return out


def _read_block(path, encoding, block, blocksize, errors):
    with open(path, "rb") as file:
        size = os.fstat(file.fileno()).st_size
        if size == 0:
            return []
        with mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as data:
            name, unit, newline = _layout(encoding, data[:4])
            if blocksize is None:
                first, end, codec = 0, size, encoding
            else:
                first = _line_start(data, name, unit, newline, block * blocksize)
                end = _line_start(data, name, unit, newline, (block + 1) * blocksize)
                codec = encoding if first == 0 else name
            if first >= end:
                return []
            return _lines(zntext.decode(data[first:end], codec, errors))


def _blocks_of(path, encoding, blocksize):
    """The number of blocks of a file, 1 when it is small or cannot be split."""
    size = os.path.getsize(path)
    if blocksize is None or size <= blocksize:
        return None, 1
    with open(path, "rb") as file:
        head = file.read(4)
    name, _, _ = _layout(encoding, head)
    if zntext.split_point(name, head, 0) < 0:
        return None, 1
    return blocksize, (size + blocksize - 1) // blocksize


def read_text(paths_or_glob, encoding="UTF-8", blocksize=64 * 2**20, errors="replace"):
    """A Dask bag of the lines of the files, decoded with the zntext codec ``encoding``.

    ``blocksize`` bytes per partition (None: one partition per file); ``errors`` as for
    ``zntext.decode``.
    """
    zntext.codec_info(encoding)  # an unknown codec fails here, not on a worker
    parts = []
    for path in _paths(paths_or_glob):
        size, count = _blocks_of(path, encoding, blocksize)
        for block in range(count):
            parts.append(_delayed(_read_block, pure=True)(path, encoding, block, size, errors))
    return _bag.from_delayed(parts)


class _Matcher:
    """A picklable line filter: the pattern is compiled once per process that uses it."""

    def __init__(self, pattern, case_sensitive=True, syntax="standard", invert=False):
        self.options = (pattern, syntax, case_sensitive)
        self.invert = invert
        self._regexp = None

    def __getstate__(self):
        return {"options": self.options, "invert": self.invert}

    def __setstate__(self, state):
        self.options = state["options"]
        self.invert = state["invert"]
        self._regexp = None

    def __call__(self, line):
        if self._regexp is None:
            pattern, syntax, case_sensitive = self.options
            self._regexp = zntext.RegExp(pattern, syntax=syntax, case_sensitive=case_sensitive)
        found = self._regexp.search(line[:-1] if line.endswith("\n") else line) is not None
        return found != self.invert


def grep(lines, pattern, case_sensitive=True, syntax="standard", invert=False):
    """The lines of a bag (from ``read_text``) that hold a match, as ``zntext grep``."""
    return lines.filter(_Matcher(pattern, case_sensitive, syntax, invert))


def _transcode_file(path, source, target, output, errors):
    with open(path, "rb") as file:
        data = file.read()
    decoder = zntext.Decoder(source, errors)
    text = decoder.decode(data, final=True)
    encoder = zntext.Encoder(target, errors)
    out = encoder.encode(text)
    with open(output, "wb") as file:
        file.write(out)
    return path, decoder.invalid_count, encoder.invalid_count


def transcode(paths_or_glob, source, target, output_dir, errors="replace"):
    """Converts each file to ``output_dir``/<name> in ``target``; a bag of
    (path, invalid input count, unencodable count)."""
    os.makedirs(output_dir, exist_ok=True)
    paths = _paths(paths_or_glob)
    outputs = [os.path.join(output_dir, os.path.basename(path)) for path in paths]
    if len(set(outputs)) != len(outputs):
        raise ValueError("two input files share a name; give them distinct names")
    return _bag.from_sequence(list(zip(paths, outputs)), npartitions=len(paths)).map(
        lambda pair: _transcode_file(pair[0], source, target, pair[1], errors)
    )


def _check_xml_file(path, strict):
    import zntext.xml

    try:
        for _ in zntext.xml.events(path, strict=strict):
            pass
    except zntext.xml.ParseError as error:
        return path, False, error.message, error.line, error.column
    return path, True, "", -1, -1


def check_xml(paths_or_glob, strict=True):
    """Well-formedness of each XML file: a bag of (path, ok, message, line, column)."""
    paths = _paths(paths_or_glob)
    return _bag.from_sequence(paths, npartitions=len(paths)).map(_check_xml_file, strict)


def _json_to_block(path, output):
    import json

    import zntext.bjson

    with open(path, "rb") as file:
        obj = json.load(file)
    block = zntext.bjson.dumps(obj)
    with open(output, "wb") as file:
        file.write(block)
    return path, len(block)


def json_to_blocks(paths_or_glob, output_dir, suffix=".bjson"):
    """Each JSON file to a binary JSON block in ``output_dir``; a bag of (path, block size)."""
    os.makedirs(output_dir, exist_ok=True)
    paths = _paths(paths_or_glob)
    pairs = [(path, os.path.join(output_dir, os.path.basename(path) + suffix)) for path in paths]
    return _bag.from_sequence(pairs, npartitions=len(pairs)).map(lambda pair: _json_to_block(*pair))

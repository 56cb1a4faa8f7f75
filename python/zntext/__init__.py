"""zntext: text codecs, regular expressions, an XML reader and binary JSON blocks.

Codecs
    ``decode(data, codec, errors="replace")`` and ``encode(text, codec, errors=...)``
    convert in one call; ``Decoder`` and ``Encoder`` convert in pieces. ``errors`` is
    ``"strict"`` (raise ``UnicodeDecodeError``/``UnicodeEncodeError`` at the first bad
    position), ``"replace"`` or ``"ignore"``. Importing the package registers the codecs
    with Python under the prefix ``zntext:``, so ``open(path, encoding="zntext:Shift_JIS")``
    and ``data.decode("zntext:GB18030")`` work.

Regular expressions
    ``RegExp(pattern, syntax="standard", case_sensitive=True)`` with ``search``,
    ``fullmatch``, ``finditer``, ``findall``, ``sub``, ``split`` and ``count``; positions
    are str indices.

XML and binary JSON
    ``zntext.xml`` (``parse``, ``events``) and ``zntext.bjson`` (``dumps``, ``loads``,
    ``validate``).
"""

import codecs as _codecs

from ._zntext import (  # noqa: F401
    Decoder,
    Encoder,
    Match,
    RegExp,
    codec_info,
    codecs,
    decode,
    encode,
    split_point,
)

__all__ = [
    "Decoder",
    "Encoder",
    "Match",
    "RegExp",
    "codec_info",
    "codecs",
    "decode",
    "encode",
    "split_point",
]

_PREFIX = "zntext:"


def _search(name):
    """Python codec search function for names of the form "zntext:NAME".

    Python hands search functions the name lowercased, with punctuation (the colon
    included) turned into underscores; zntext's look-up ignores punctuation anyway.
    """
    normalized = name.replace(":", "_")
    if not normalized.startswith("zntext_"):
        return None
    codec = normalized[len("zntext_"):]
    try:
        canonical = codec_info(codec)["name"]
    except ValueError:
        return None

    def encode_(text, errors="strict"):
        return encode(text, canonical, errors), len(text)

    def decode_(data, errors="strict"):
        return decode(data, canonical, errors), len(data)

    class IncrementalEncoder(_codecs.IncrementalEncoder):
        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._encoder = Encoder(canonical, errors)

        def encode(self, text, final=False):
            return self._encoder.encode(text)

        def reset(self):
            self._encoder = Encoder(canonical, self.errors)

    class IncrementalDecoder(_codecs.IncrementalDecoder):
        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._decoder = Decoder(canonical, errors)

        def decode(self, data, final=False):
            return self._decoder.decode(data, final)

        def reset(self):
            self._decoder = Decoder(canonical, self.errors)

    class StreamWriter(_codecs.StreamWriter):
        def encode(self, text, errors="strict"):
            return encode_(text, errors)

    class StreamReader(_codecs.StreamReader):
        def decode(self, data, errors="strict"):
            return decode_(data, errors)

    return _codecs.CodecInfo(
        name=_PREFIX + canonical,
        encode=encode_,
        decode=decode_,
        incrementalencoder=IncrementalEncoder,
        incrementaldecoder=IncrementalDecoder,
        streamwriter=StreamWriter,
        streamreader=StreamReader,
    )


_codecs.register(_search)

"""The zntext XML reader: ``parse`` calls a handler's methods, ``events`` yields tuples.

Both read the source in pieces through the incremental reader, so memory stays that of
one piece and its events whatever the document's size. A source is bytes (the document),
a path (str or os.PathLike) or a binary file object.

Events are tuples whose first item names them::

    ("start_element", qname, attributes, uri, local_name)   attributes: dict qname -> value
    ("end_element", qname, uri, local_name)
    ("characters", text)          ("ignorable_whitespace", text)
    ("processing_instruction", target, data)
    ("comment", text)             ("skipped_entity", name)
    ("start_prefix_mapping", prefix, uri)    ("end_prefix_mapping", prefix)
    ("start_cdata",)              ("end_cdata",)
    ("start_dtd", name, public_id, system_id)   ("end_dtd",)

``parse`` calls ``handler.<kind>(*rest)`` for every event whose method the handler has;
an exception raised by a handler stops the parse and propagates. A document that is not
well-formed raises ``ParseError`` with the message, line and column.
"""

import os

from ._zntext import XmlParser

__all__ = ["ParseError", "events", "parse"]

_PIECE = 1 << 16


class ParseError(ValueError):
    """The document is not well-formed (``line`` and ``column`` are one-based)."""

    def __init__(self, message, line=-1, column=-1, events=()):
        super().__init__(f"{line}:{column}: {message}" if line > 0 else message)
        self.message = message
        self.line = line
        self.column = column
        self.events = list(events)  # those the failing piece completed before the error


def _pieces(source, piece):
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = bytes(source)
        for start in range(0, len(data), piece):
            yield data[start:start + piece]
        return
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as file:
            yield from _pieces(file, piece)
        return
    while True:
        data = source.read(piece)
        if not data:
            return
        yield data


def events(source, strict=True, namespaces=True, conforming=True, piece=_PIECE):
    """Yields the document's events as tuples, reading ``piece`` bytes at a time.

    ``strict`` checks every well-formedness constraint; ``conforming`` reports line ends,
    attribute values and defaulted attributes as XML 1.0 gives them to applications.
    """
    parser = XmlParser(strict, namespaces, conforming)
    for data in _pieces(source, piece):
        yield from parser.feed(data)
    yield from parser.close()


def parse(source, handler, strict=True, namespaces=True, conforming=True, piece=_PIECE):
    """Reads the document, calling ``handler``'s method of each event kind it has."""
    methods = {}
    try:
        for event in events(source, strict, namespaces, conforming, piece):
            kind = event[0]
            if kind not in methods:
                methods[kind] = getattr(handler, kind, None)
            method = methods[kind]
            if method is not None:
                method(*event[1:])
    except ParseError as error:
        for event in error.events:
            method = getattr(handler, event[0], None)
            if method is not None:
                method(*event[1:])
        error.events = []
        raise

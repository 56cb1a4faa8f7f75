"""Binary JSON blocks: ``dumps(obj) -> bytes``, ``loads(data) -> obj``, ``validate(data)``.

Objects map as the json module maps them (dict, list or tuple, str, int, float, bool,
None); the top level is a dict or a list. Numbers are stored as doubles: an int beyond
2**53 in magnitude raises ``ValueError`` instead of being rounded, and integral numbers
load as int. The block format has no empty top-level container: ``dumps({})`` and
``dumps([])`` give ``b""``, which ``loads`` reads as ``{}``.
"""

from ._zntext import bjson_dumps, bjson_loads, bjson_validate

__all__ = ["dumps", "loads", "validate"]


def dumps(obj):
    """The binary JSON block of ``obj`` (a dict or a list)."""
    return bjson_dumps(obj)


def loads(data):
    """The object a binary JSON block holds; ``ValueError`` for a block that is not valid."""
    if len(data) == 0:
        return {}
    return bjson_loads(data)


def validate(data):
    """Whether ``data`` is a valid binary JSON block (the empty block included)."""
    return len(data) == 0 or bjson_validate(data)

"""Binary JSON blocks through Python: round trips against the json module's view of the
same objects, exact numbers, and refusals."""

import json
import math

import pytest

import zntext.bjson

CASES = [
    {"name": "zntext", "tags": ["a", "b"], "n": 3, "pi": 3.25, "ok": True, "none": None},
    [1, -2, 2**53, -(2**53), 0.5, "caf\u00e9 \U0001F600", {"nested": [[], {}]}],
    {"deep": [[[[{"k": "v"}]]]]},
    {"": "empty key", "\u00e9": "latin-1 key", "\u4e00": "other key"},
]


@pytest.mark.parametrize("obj", CASES)
def test_round_trip(obj):
    block = zntext.bjson.dumps(obj)
    assert zntext.bjson.validate(block)
    assert zntext.bjson.loads(block) == json.loads(json.dumps(obj))


def test_refusals():
    with pytest.raises(ValueError):
        zntext.bjson.dumps({"id": 505874924095815681})
    with pytest.raises(TypeError):
        zntext.bjson.dumps({"x": object()})
    with pytest.raises(TypeError):
        zntext.bjson.dumps({1: "non-str key"})
    with pytest.raises(TypeError):
        zntext.bjson.dumps("scalar at the top")
    nested = []
    for _ in range(2000):
        nested = [nested]
    with pytest.raises(ValueError):
        zntext.bjson.dumps(nested)


def test_invalid_blocks():
    block = bytearray(zntext.bjson.dumps({"a": [1, 2, 3]}))
    assert not zntext.bjson.validate(bytes(block[:-4]))
    with pytest.raises(ValueError):
        zntext.bjson.loads(b"\x00" * 7)
    block[0] ^= 0xFF
    assert not zntext.bjson.validate(bytes(block))


def test_floats_and_empty_containers():
    value = zntext.bjson.loads(zntext.bjson.dumps([1.5, math.inf]))
    assert value[0] == 1.5 and math.isinf(value[1])
    assert zntext.bjson.dumps({}) == b"" and zntext.bjson.loads(b"") == {}

"""Regular expressions through Python, with the re module as the reference on patterns
where leftmost-longest and leftmost-first agree."""

import re

import pytest

import zntext

TEXT = "The quick brown fox jumps over the lazy dog; then 42 ducks, 7 geese.\n" * 3


@pytest.mark.parametrize(
    "pattern",
    [r"[a-z]+ing", r"\d+", r"(\w+) (\w+)", r"\bthe\b", r"o[a-z]", r"[A-Z][a-z]+", r"[aeiou]{2}"],
)
def test_finditer_agrees_with_re(pattern):
    ours = [(m.span(), m.group(), m.groups()) for m in zntext.RegExp(pattern).finditer(TEXT)]
    theirs = [(m.span(), m.group(), m.groups()) for m in re.finditer(pattern, TEXT)]
    assert ours == theirs
    assert zntext.RegExp(pattern).count(TEXT) == len(theirs)
    assert zntext.RegExp(pattern).findall(TEXT) == re.findall(pattern, TEXT)


def test_positions_are_code_points():
    subject = "\U0001F600 a\U0001F601bc \U0001F602abc"
    matches = list(zntext.RegExp("abc").finditer(subject))
    assert [m.span() for m in matches] == [m.span() for m in re.finditer("abc", subject)]
    m = zntext.RegExp(r"(b)(c)").search(subject)
    assert m.span(2) == (5, 6) and m[1] == "b"
    assert zntext.RegExp("a").search(subject, 4).start() == 8


def test_match_object():
    m = zntext.RegExp(r"(\d+)(x)?").search("ab 123 cd")
    assert (m.start(), m.end(), m.group(), m.group(1), m.group(2)) == (3, 6, "123", "123", None)
    assert m.groups() == ("123", None) and m.span(2) == (-1, -1)
    assert m.group(0, 1) == ("123", "123") and m.string == "ab 123 cd"
    with pytest.raises(IndexError):
        m.group(3)
    assert zntext.RegExp("zz").search("abc") is None


def test_sub_split_and_empty_matches():
    r = zntext.RegExp(r"(\w+)@(\w+)")
    assert r.sub(r"\2 at \1", "mail ann@home and bob@work") == "mail home at ann and work at bob"
    assert r.sub(r"\g<2>", "ann@home bob@work", count=1) == "home bob@work"
    assert r.sub(lambda m: m.group(1).upper(), "ann@home") == "ANN"
    with pytest.raises(ValueError):
        r.sub(r"\3", "ann@home")
    assert zntext.RegExp(",").split("a,b,,c") == ["a", "b", "", "c"]
    assert zntext.RegExp("(,)").split("a,b") == ["a", ",", "b"]
    assert zntext.RegExp("x*").sub("-", "abc") == "-a-b-c-"
    assert zntext.RegExp("x*").count("abc") == 4


def test_options_and_errors():
    assert zntext.RegExp("SOFTWARE", case_sensitive=False).search("free software").span() == (5, 13)
    assert zntext.RegExp("*.txt", syntax="glob").fullmatch("notes.txt") is not None
    assert zntext.RegExp("a.c", syntax="literal").search("abc a.c").start() == 4
    assert zntext.RegExp("a+", minimal=True).search("aaa").group() == "a"
    with pytest.raises(ValueError):
        zntext.RegExp("(unclosed")
    with pytest.raises(ValueError):
        zntext.RegExp("a", syntax="perl")

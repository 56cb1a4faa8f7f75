"""The XML reader through Python: events, handlers, errors and piecewise reading, with
the standard library's expat binding as the reference for element and text events."""

import io
import xml.parsers.expat

import pytest

import zntext.xml

DOC = (
    b'<?xml version="1.0" encoding="UTF-8"?>\n'
    b'<!DOCTYPE r [<!ENTITY e "entity text">]>\n'
    b'<r xmlns="urn:a" xmlns:p="urn:p" p:k="v" x="1">'
    b"<p:c>caf\xc3\xa9 &e; &#x1F600;</p:c><!-- note --><![CDATA[<raw>]]><?pi data?><e/></r>"
)


def expat_events(data):
    events = []
    parser = xml.parsers.expat.ParserCreate()
    parser.StartElementHandler = lambda name, attrs: events.append(("start", name, attrs))
    parser.EndElementHandler = lambda name: events.append(("end", name))
    parser.CharacterDataHandler = lambda text: events.append(("text", text))
    parser.Parse(data, True)
    return merge_text(events)


def merge_text(events):
    out = []
    for event in events:
        if event[0] == "text" and out and out[-1][0] == "text":
            out[-1] = ("text", out[-1][1] + event[1])
        else:
            out.append(event)
    return out


def our_events(data, **options):
    out = []
    for event in zntext.xml.events(data, namespaces=False, **options):
        if event[0] == "start_element":
            out.append(("start", event[1], event[2]))
        elif event[0] == "end_element":
            out.append(("end", event[1]))
        elif event[0] == "characters":
            out.append(("text", event[1]))
    return merge_text(out)


@pytest.mark.parametrize("piece", [1, 7, 64, 1 << 16])
def test_events_agree_with_expat_in_any_pieces(piece):
    assert our_events(DOC, piece=piece) == expat_events(DOC)


def test_namespaced_events():
    events = list(zntext.xml.events(DOC))
    starts = [e for e in events if e[0] == "start_element"]
    assert starts[0][3:] == ("urn:a", "r")
    assert starts[1][3:] == ("urn:p", "c")
    kinds = [e[0] for e in events]
    assert kinds.count("start_prefix_mapping") >= 2
    assert ("comment", " note ") in events
    assert ("processing_instruction", "pi", "data") in events


def test_parse_calls_handler_methods_and_propagates_their_errors():
    class Counter:
        def __init__(self):
            self.elements = 0
            self.text = ""

        def start_element(self, name, attributes, uri, local_name):
            self.elements += 1

        def characters(self, text):
            self.text += text

    counter = Counter()
    zntext.xml.parse(io.BytesIO(DOC), counter, piece=5)
    assert counter.elements == 3 and "café entity text \U0001F600" in counter.text

    class Stop:
        def start_element(self, *args):
            raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        zntext.xml.parse(DOC, Stop())


@pytest.mark.parametrize(
    "document",
    [b"<r><a></r>", b'<a x="1" x="2"/>', b"<r>&undeclared;</r>", b"<p:r/>", b"<r/>\xf0\x9d"],
)
def test_not_well_formed_documents_raise(document):
    with pytest.raises(zntext.xml.ParseError) as caught:
        list(zntext.xml.events(document))
    assert caught.value.line >= 1 and caught.value.message


def test_lenient_mode_and_paths(tmp_path):
    path = tmp_path / "doc.xml"
    path.write_bytes(b'<a x="1" x="2"/>')
    with pytest.raises(zntext.xml.ParseError):
        list(zntext.xml.events(path))
    assert [e[0] for e in zntext.xml.events(str(path), strict=False)][:1] == ["start_element"]


def test_conforming_reading_is_the_default():
    document = b'<!DOCTYPE r [<!ATTLIST r a CDATA "d" t NMTOKENS #IMPLIED>]>\r\n<r t="  x \r\n y ">1\r\n2\r3</r>'

    def summary(**options):
        events = list(zntext.xml.events(document, **options))
        start = next(e for e in events if e[0] == "start_element")
        text = "".join(e[1] for e in events if e[0] == "characters")
        return start[2], text

    assert summary() == ({"t": "x y", "a": "d"}, "1\n2\n3")
    assert summary(conforming=False) == ({"t": "  x \r\n y "}, "1\r\n2\r3")

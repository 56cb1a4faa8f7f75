"""The Dask helpers: partitions cut at safe offsets give exactly the lines of a serial
read in every encoding, and a local cluster counts what a serial run and the zntext
tool count."""

import os
import random
import shutil
import subprocess

import pytest

dask = pytest.importorskip("dask")
import dask.bag  # noqa: E402

import zntext  # noqa: E402
import zntext.bjson  # noqa: E402
import zntext.dask  # noqa: E402

ENCODINGS = ["UTF-8", "UTF-16", "UTF-16LE", "UTF-32BE", "windows-1251", "Shift_JIS", "GB18030", "EUC-KR",
             "Big5", "ISO-2022-JP"]

WORDS = ["license", "software", "ПРИВЕТ", "мир", "日本語", "テキスト", "中文", "한국어", "繁體", "copyright",
         "warranty", "source", "\U0001F600"]


def make_lines(seed, count):
    rng = random.Random(seed)
    return ["".join(rng.choice(WORDS) + " " for _ in range(rng.randrange(0, 12))) + "\n" for _ in range(count)]


def write(tmp_path, encoding, lines):
    path = tmp_path / f"sample-{encoding}.txt"
    path.write_bytes(zntext.encode("".join(lines), encoding))
    return path


@pytest.mark.parametrize("encoding", ENCODINGS)
def test_partitions_hold_exactly_the_serial_lines(tmp_path, encoding):
    lines = make_lines(encoding, 400)
    path = write(tmp_path, encoding, lines)
    expected = zntext.decode(path.read_bytes(), encoding).splitlines(keepends=True)
    for blocksize in (97, 1000, None):
        bag = zntext.dask.read_text(str(path), encoding, blocksize=blocksize)
        assert bag.compute(scheduler="sync") == expected, blocksize


def test_grep_and_helpers_agree_with_a_serial_run(tmp_path):
    paths = [write(tmp_path, encoding, make_lines(i, 300)) for i, encoding in enumerate(["UTF-8", "GB18030"])]
    serial = 0
    for path, encoding in zip(paths, ["UTF-8", "GB18030"]):
        serial += sum("software" in line for line in zntext.decode(path.read_bytes(), encoding).splitlines())
    bag = zntext.dask.read_text(str(paths[0]), "UTF-8", blocksize=500)
    bag = dask.bag.concat([bag, zntext.dask.read_text(str(paths[1]), "GB18030", blocksize=500)])
    assert zntext.dask.grep(bag, "software").count().compute(scheduler="sync") == serial

    out = tmp_path / "out"
    results = zntext.dask.transcode([paths[1]], "GB18030", "UTF-8", str(out)).compute(scheduler="sync")
    assert results == [(str(paths[1]), 0, 0)]
    assert (out / paths[1].name).read_text(encoding="utf-8") == zntext.decode(paths[1].read_bytes(), "GB18030")

    (tmp_path / "good.xml").write_bytes(b"<r><a/></r>")
    (tmp_path / "bad.xml").write_bytes(b'<r x="1" x="2"/>')
    checks = zntext.dask.check_xml(str(tmp_path / "*.xml")).compute(scheduler="sync")
    assert [(os.path.basename(c[0]), c[1]) for c in checks] == [("bad.xml", False), ("good.xml", True)]

    (tmp_path / "doc.json").write_text('{"a": [1, 2, {"b": "c"}]}')
    blocks = zntext.dask.json_to_blocks(str(tmp_path / "*.json"), str(out)).compute(scheduler="sync")
    assert zntext.bjson.loads((out / "doc.json.bjson").read_bytes()) == {"a": [1, 2, {"b": "c"}]}
    assert blocks[0][1] > 0


def test_local_cluster_counts_what_the_tool_counts(tmp_path):
    distributed = pytest.importorskip("distributed")
    path = write(tmp_path, "UTF-8", make_lines(42, 3000))
    serial = sum("license" in line for line in path.read_text(encoding="utf-8").splitlines())
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            bag = zntext.dask.read_text(str(path), "UTF-8", blocksize=4096)
            assert client.compute(zntext.dask.grep(bag, "license").count()).result() == serial
    tool = os.environ.get("ZNTEXT_TOOL") or shutil.which("zntext")
    if tool:
        out = subprocess.run([tool, "grep", "-c", "license", str(path)], capture_output=True, text=True)
        assert int(out.stdout.strip()) == serial

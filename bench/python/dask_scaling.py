"""read_text(...).filter(...).count() on a local Dask cluster of 1, 2, 4 and 8 workers,
against a serial run and `zntext grep -c`, in one run.

    PYTHONPATH=build/release/python python3 bench/python/dask_scaling.py \
        [--gigabytes 2] [--tool build/release/tools/zntext/zntext] [--dir /tmp/zntext-dask]

Generates (once) files in several encodings totalling --gigabytes, then times each
cluster size; every count must equal the serial one.
"""

import argparse
import os
import random
import subprocess
import sys
import time

import distributed

import zntext
import zntext.dask

ENCODINGS = ["UTF-8", "windows-1251", "Shift_JIS", "GB18030", "UTF-16LE", "EUC-KR"]
WORDS = ["license", "software", "program", "ПРИВЕТ", "мир", "日本語", "テキスト", "中文", "简体", "한국어",
         "copyright", "warranty", "source", "free", "the", "and"]
PATTERN = "license"


def generate(folder, gigabytes):
    os.makedirs(folder, exist_ok=True)
    per_file = int(gigabytes * 1e9) // (2 * len(ENCODINGS))
    rng = random.Random(1)
    block = "".join(" ".join(rng.choice(WORDS) for _ in range(rng.randrange(3, 14))) + "\n" for _ in range(20000))
    paths = []
    for encoding in ENCODINGS:
        usable = [w for w in WORDS if not zntext.encode(w, encoding, errors="replace").count(b"?")]
        text = "".join(" ".join(rng.choice(usable) for _ in range(rng.randrange(3, 14))) + "\n"
                       for _ in range(20000)) if len(usable) < len(WORDS) else block
        data = zntext.encode(text, encoding)
        for part in range(2):
            path = os.path.join(folder, f"{encoding}-{part}.txt")
            paths.append((path, encoding))
            if os.path.exists(path) and os.path.getsize(path) >= per_file:
                continue
            with open(path, "wb") as file:
                written = 0
                while written < per_file:
                    file.write(data)
                    written += len(data)
    return paths


def serial_count(paths):
    total = 0
    regexp = zntext.RegExp(PATTERN)
    for path, encoding in paths:
        decoder = zntext.Decoder(encoding)
        rest = ""
        with open(path, "rb") as file:
            while True:
                data = file.read(1 << 24)
                text = rest + decoder.decode(data, final=not data)
                lines = text.split("\n")
                rest = lines.pop() if data else ""
                total += sum(regexp.search(line) is not None for line in lines)
                if not data:
                    break
        if rest:
            total += regexp.search(rest) is not None
    return total


def bag_of(paths, blocksize):
    import dask.bag

    return dask.bag.concat([zntext.dask.read_text(path, encoding, blocksize=blocksize) for path, encoding in paths])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gigabytes", type=float, default=2)
    parser.add_argument("--dir", default="/tmp/zntext-dask")
    parser.add_argument("--tool")
    parser.add_argument("--blocksize", type=int, default=32 << 20)
    args = parser.parse_args()
    paths = generate(args.dir, args.gigabytes)
    size = sum(os.path.getsize(p) for p, _ in paths)
    print(f"{len(paths)} files, {size / 1e9:.2f} GB, pattern {PATTERN!r}")

    start = time.perf_counter()
    expected = serial_count(paths)
    serial = time.perf_counter() - start
    print(f"serial: {expected} lines in {serial:.1f} s")
    if args.tool:
        utf8 = [p for p, e in paths if e == "UTF-8"]
        out = subprocess.run([args.tool, "grep", "-c", PATTERN, *utf8], capture_output=True, text=True, check=False)
        tool = sum(int(line.rsplit(":", 1)[-1]) for line in out.stdout.split())
        ours = serial_count([(p, "UTF-8") for p in utf8])
        print(f"zntext grep -c on the UTF-8 files: {tool} (serial: {ours})")

    print(f"{'workers':>7} {'seconds':>8} {'speed-up':>8} {'count ok':>8}")
    base = None
    for workers in (1, 2, 4, 8):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=None) as cluster, distributed.Client(cluster) as client:
            start = time.perf_counter()
            count = client.compute(bag_of(paths, args.blocksize).filter(
                zntext.dask._Matcher(PATTERN)).count()).result()
            seconds = time.perf_counter() - start
        base = base or seconds
        print(f"{workers:7} {seconds:8.1f} {base / seconds:8.2f} {str(count == expected):>8}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

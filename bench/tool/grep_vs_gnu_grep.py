#!/usr/bin/env python3
"""Times `zntext grep -c` against GNU grep on one generated file, in one run.

Usage: grep_vs_gnu_grep.py ZNTEXT [--size MB] [--file PATH] [--runs N]

Generates (once; kept at PATH, default /tmp/zntext-grep-bench.txt) a file of
ordinary English-like lines with a licence word, e-mail addresses and -ing
words sprinkled in, then runs each pattern with both tools (GNU grep with -E
and LC_ALL=C.UTF-8), checks that the counts agree, and prints wall time and
peak memory (the best of N runs) with zntext's time over GNU grep's.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import time

PATTERNS = [
    ("literal", ["License"]),
    ("-i literal", ["-i", "license"]),
    ("five words", ["License|Copyright|Warranty|Software|Permission"]),
    ("[a-z]+ing", ["[a-z]+ing"]),
    ("two captures", ["([a-z]+)@([a-z]+)\\.com"]),
]

WORDS = ("the of and to in is that for it as with was on be by at this from or have an not are but which "
         "text code file data line word value table tool reader block stream memory search pattern match "
         "quick brown fox lazy dog river mountain valley window garden kitchen morning evening").split()
RARE = ["License", "copyright", "running", "singing", "Warranty", "software", "permission", "walking",
        "alice@example.com", "bob@test.org", "carol@mail.com"]


def generate(path, size):
    rng = random.Random(42)
    lines = []
    for _ in range(20000):
        n = rng.randint(4, 16)
        words = [rng.choice(WORDS) for _ in range(n)]
        if rng.random() < 0.15:
            words[rng.randrange(n)] = rng.choice(RARE)
        lines.append(" ".join(words))
    block = ("\n".join(lines) + "\n").encode()
    with open(path + ".part", "wb") as f:
        written = 0
        while written < size:
            f.write(block)
            written += len(block)
    os.replace(path + ".part", path)


def measure(command, env):
    """Wall seconds, standard output, standard error and status of one run."""
    start = time.perf_counter()
    child = subprocess.run(command, capture_output=True, env=env)
    return time.perf_counter() - start, child.stdout, child.stderr, child.returncode


def peak_kb(command, env):
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *command], capture_output=True, env=env)
    return int(out.stderr.decode().strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zntext")
    parser.add_argument("--size", type=int, default=1024, help="file size in MB")
    parser.add_argument("--file", default="/tmp/zntext-grep-bench.txt")
    parser.add_argument("--runs", type=int, default=2)
    args = parser.parse_args()
    gnu = shutil.which("grep")
    if not gnu:
        sys.exit("GNU grep is not installed")
    size = args.size << 20
    if not os.path.exists(args.file) or os.path.getsize(args.file) < size:
        print("generating %d MB in %s" % (args.size, args.file), flush=True)
        generate(args.file, size)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    subprocess.run(["cat", args.file], stdout=subprocess.DEVNULL)  # into the page cache

    print("%-14s %10s %10s %7s %12s %12s" % ("pattern", "zntext s", "GNU s", "ratio", "zntext MB", "GNU MB"))
    for name, pattern in PATTERNS:
        ours_cmd = [args.zntext, "grep", "-c", *pattern, args.file]
        gnu_cmd = [gnu, "-E", "-c", *pattern, args.file]
        ours = min(measure(ours_cmd, env) for _ in range(args.runs))
        theirs = min(measure(gnu_cmd, env) for _ in range(args.runs))
        if ours[1] != theirs[1]:
            print("  counts differ: zntext %r, GNU grep %r %s" % (ours[1], theirs[1], ours[2][:200]))
        print("%-14s %10.2f %10.2f %7.2f %12.1f %12.1f" % (
            name, ours[0], theirs[0], ours[0] / theirs[0], peak_kb(ours_cmd, env) / 1024, peak_kb(gnu_cmd, env) / 1024),
            flush=True)


if __name__ == "__main__":
    main()

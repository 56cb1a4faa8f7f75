#!/usr/bin/env python3
"""Fails when a comment in a source file names a repository path that does not exist.

Comments such as "Covered by tests/codecs/test_registry.cpp" or "see gen/<script>.py" rot when
files move. This reads comments only (string literals are skipped: paths built at run time, such as
build folders, are no claim about the tree). A path counts when it starts with one of the
top-level folders below and ends in a file name with an extension or in a folder. Globs and
<placeholder> parts must match at least one tracked path; a path with "..." is an elision and is
skipped. A path resolves from the root of the tree or from the folder of the file naming it.

Run from anywhere inside the tree; it reads only the source tree (git ls-files when .git exists,
else a walk of the folder). Exit status 1 lists file:line and the missing path.
"""

import fnmatch
import io
import os
import re
import subprocess
import sys
import tokenize

ROOTS = ("bench codecs corelib docs examples fuzz gen include json python regexp scripts "
         "tests tools xml cmake").split()

C_LIKE = {".cpp", ".h", ".hpp", ".cc", ".c", ".inc"}
PYTHON = {".py", ".pyi"}
HASH_LIKE = {".sh", ".cmake", ".toml"}
HASH_NAMES = {"CMakeLists.txt"}

# A path: a known root, then segments of name characters, glob characters or <placeholders>.
SEGMENT = r"(?:[\w.*?\-]|\{[\w,.\-]*\}|<[\w\-]+>)+"
PATH_RE = re.compile(r"(?<![\w./\-<$@])(?:%s)(?:/%s)+/?" % ("|".join(ROOTS), SEGMENT))

# The corpora live beside the tree, not in it: "the corpora's xml/x.xml", "corpus json/y.json".
CORPUS_RE = re.compile(r"\b(?:corpora's|corpus|corpora)\s+$")


def tree_root():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def source_files(root):
    if os.path.exists(os.path.join(root, ".git")):
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                             stdout=subprocess.PIPE).stdout.decode()
        return sorted(p for p in out.split("\0") if p)
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        for name in files:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def comment_kind(path):
    name = os.path.basename(path)
    ext = os.path.splitext(name)[1]
    if ext in C_LIKE:
        return "c"
    if ext in PYTHON:
        return "python"
    if ext in HASH_LIKE or name in HASH_NAMES or (ext == ".in" and "cmake" in name.lower()):
        return "hash"
    if ext == "":
        try:
            with open(path, "rb") as f:
                first = f.readline()
        except OSError:
            return None
        if first.startswith(b"#!") and b"python" in first:
            return "python"
        if first.startswith(b"#!") and b"sh" in first:
            return "hash"
    return None


def c_comments(text):
    """Yields (line, comment text) of // and /* */ comments, skipping string and char literals."""
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            yield line, text[i:end]
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            for k, part in enumerate(text[i:end].split("\n")):
                yield line + k, part
            line += text.count("\n", i, end)
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            line += text.count("\n", i, end)
            i = end
        elif c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        else:
            i += 1


def hash_comments(text):
    """Yields (line, comment text) of # comments, skipping quoted strings on the line."""
    for number, row in enumerate(text.split("\n"), 1):
        quote, j = None, 0
        while j < len(row):
            c = row[j]
            if quote:
                if c == "\\":
                    j += 1
                elif c == quote:
                    quote = None
            elif c in "\"'":
                quote = c
            elif c == "#":
                yield number, row[j:]
                break
            j += 1


def python_comments(text):
    """Yields (line, comment text) of # comments and docstrings (strings standing as statements)."""
    previous = tokenize.NEWLINE
    try:
        for tok in tokenize.generate_tokens(io.StringIO(text).readline):
            if tok.type == tokenize.COMMENT:
                yield tok.start[0], tok.string
            elif tok.type == tokenize.STRING and previous in (tokenize.NEWLINE, tokenize.INDENT,
                                                               tokenize.DEDENT):
                for k, part in enumerate(tok.string.split("\n")):
                    yield tok.start[0] + k, part
            if tok.type not in (tokenize.NL, tokenize.COMMENT):
                previous = tok.type
    except (tokenize.TokenError, SyntaxError):
        yield from hash_comments(text)


def exists(ref, source, known):
    """Whether ref, from the root or from the folder of source, names a known path. A glob must
    match one, and each choice of a {a,b} list must."""
    pattern = re.sub(r"<[\w\-]+>", "*", ref.rstrip("/"))
    return all(any(matches(os.path.normpath(os.path.join(base, alternative)), known)
                   for base in ("", os.path.dirname(source)))
               for alternative in expand_braces(pattern))


def matches(pattern, known):
    if re.search(r"[*?]", pattern):
        return any(fnmatch.fnmatchcase(path, pattern) for path in known)
    return pattern in known


def expand_braces(pattern):
    m = re.search(r"\{([^{}]*)\}", pattern)
    if not m:
        return [pattern]
    out = []
    for choice in m.group(1).split(","):
        out.extend(expand_braces(pattern[:m.start()] + choice + pattern[m.end():]))
    return out


def main():
    root = tree_root()
    files = source_files(root)
    known = set(files)
    for path in files:
        while "/" in path:
            path = path.rsplit("/", 1)[0]
            known.add(path)
    missing = []
    for source in files:
        full = os.path.join(root, source)
        kind = comment_kind(full) if os.path.isfile(full) else None
        if kind is None:
            continue
        with open(full, encoding="utf-8", errors="replace") as f:
            text = f.read()
        comments = {"c": c_comments, "python": python_comments, "hash": hash_comments}[kind](text)
        for line, comment in comments:
            for m in PATH_RE.finditer(comment):
                if CORPUS_RE.search(comment[:m.start()]):
                    continue
                ref = m.group(0).rstrip(".,:;")  # sentence punctuation belongs to the prose
                if "..." in ref:
                    continue
                if not exists(ref, source, known):
                    missing.append("%s:%d: missing %s" % (source, line, ref))
    for row in missing:
        print(row)
    if missing:
        print("%d reference(s) to missing paths" % len(missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

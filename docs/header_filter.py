#!/usr/bin/env python3
"""Doxygen input filter: turns the plain // comments of zntext's headers into
documentation, so that the headers stay as they are written.

- The comment at the top of a header becomes the file's documentation.
- A comment right above a declaration documents it; a comment after code on
  the same line documents that member.
- Comment lines indented by four spaces or more (the examples) become code
  blocks; everything else is plain text, with Doxygen's special characters
  escaped, so that no comment can be misread as a command or an HTML tag.
- Other comments (section rules, notes inside bodies) are left alone.
- The internal namespaces (...Private) are blanked out: they are no
  interface, and their metaprogramming only confuses Doxygen's parser.
"""
import re
import sys

COMMENT = re.compile(r'^(\s*)//(.*)$')
SPECIAL = set('\\@&<>#%$')


def escape(text):
    return ''.join('\\' + c if c in SPECIAL else c for c in text)


def scan(line):
    """The line's code outside string and character literals, and where its
    // comment starts (-1 when it has none)."""
    code, quote, i = [], None, 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == '\\':
                i += 1
            elif c == quote:
                quote = None
        elif c in '"\'':
            quote = c
        elif line.startswith('//', i):
            return ''.join(code), i
        else:
            code.append(c)
        i += 1
    return ''.join(code), -1


def trailing_comment(line):
    """Where a // comment after code starts, or -1."""
    at = scan(line)[1]
    return at if at > 0 and line[:at].strip() else -1


def documents(code_line):
    """Whether a comment above this line should document it."""
    s = code_line.strip()
    if not s or s.startswith('#') or s.startswith('}') or s == '{':
        return False
    return re.match(r'(public|private|protected)\s*:', s) is None


def convert_block(lines, indent, as_file):
    """The lines of one comment block as /// documentation."""
    texts = [COMMENT.match(l).group(2) for l in lines]
    # Text starts one space after //; examples four spaces further in.
    is_code = [t.startswith(' ' * 5) for t in texts]
    prefix = indent + '///'
    out = [prefix + ' @file'] if as_file else []
    for i, t in enumerate(texts):
        if is_code[i]:
            if i == 0 or not is_code[i - 1]:
                out.append(prefix + ' @code')
            out.append(prefix + ' ' + t[5:])
            if i + 1 == len(texts) or not is_code[i + 1]:
                out.append(prefix + ' @endcode')
        else:
            out.append(prefix + escape(t))
    return out


def blank_private_namespaces(lines):
    out, depth = [], 0
    for line in lines:
        if depth == 0 and re.match(r'\s*namespace\s+\w+Private\s*\{', line):
            depth = 0
            code = scan(line)[0]
            depth = code.count('{') - code.count('}')
            out.append('')
            continue
        if depth > 0:
            code = scan(line)[0]
            depth += code.count('{') - code.count('}')
            out.append('')
            continue
        out.append(line)
    return out


def main(path):
    with open(path, encoding='utf-8') as f:
        lines = blank_private_namespaces(f.read().split('\n'))
    result = []
    i = 0
    seen_code = False
    while i < len(lines):
        m = COMMENT.match(lines[i])
        if not m:
            line = lines[i]
            at = trailing_comment(line)
            if at >= 0 and not line.lstrip().startswith('#'):
                text = line[at + 2:]
                line = line[:at] + '///<' + escape(text)
            if line.strip():
                seen_code = True
            result.append(line)
            i += 1
            continue
        j = i
        while j < len(lines) and COMMENT.match(lines[j]) and COMMENT.match(lines[j]).group(1) == m.group(1):
            j += 1
        block = lines[i:j]
        following = lines[j] if j < len(lines) else ''
        if not seen_code:
            result.extend(convert_block(block, m.group(1), True))
        elif documents(following):
            result.extend(convert_block(block, m.group(1), False))
        else:
            result.extend(block)
        seen_code = True
        i = j
    sys.stdout.write('\n'.join(result))


if __name__ == '__main__':
    main(sys.argv[1])

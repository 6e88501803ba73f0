#!/usr/bin/env python3
"""Fails when a relative link of a Markdown file of the tree leads nowhere.

Every link [text](target) and picture ![text](target) of every .md file
(build trees and .git left out) whose target is no URL must name a file or
folder that exists, relative to the linking file; a #fragment on a Markdown
file must name one of its headings by the anchor GitHub gives it (lower case,
spaces to hyphens, punctuation dropped, a repeated heading numbered -1, -2).
Links inside code (fenced blocks and `spans`) are text, not links. A link's
text may run over the lines of its paragraph, as Markdown allows: links are
read from whole paragraphs, and a fault names the line where the link begins.

usage: check-markdown-links.py [SOURCE_DIR]    check the tree
       check-markdown-links.py --planted       show that planted faults are found
"""
import os
import re
import sys
import tempfile
from urllib.parse import unquote

LEFT_OUT = {".git", "node_modules"}
FENCE = re.compile(r"^\s{0,3}(```|~~~)")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
# A code span may run over the lines of its paragraph too.
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.DOTALL)
# [text](target) or [text](target "title"); a target may be <in angle brackets>.
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^)\s]*)(?:\s+\"[^\"]*\")?\s*\)")
URL = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose_lines(text):
    """The lines of a Markdown text outside fenced code, with their numbers."""
    fence = None
    for number, line in enumerate(text.split("\n"), 1):
        opened = FENCE.match(line)
        if fence:
            if opened and opened.group(1) == fence:
                fence = None
            continue
        if opened:
            fence = opened.group(1)
            continue
        yield number, line


def paragraphs(text):
    """The blocks of prose a link may run over, each with the number of its
    first line: lines up to a blank line; a heading or a table row is a block
    of its own, as Markdown never runs a link out of one."""
    block, first = [], 0
    for number, line in prose_lines(text):
        if number != first + len(block) or not line.strip():
            if block:
                yield first, "\n".join(block)
            block, first = [], number
            if not line.strip():
                continue
        if HEADING.match(line) or line.lstrip().startswith("|"):
            if block:
                yield first, "\n".join(block)
            yield number, line
            block, first = [], number + 1
            continue
        if not block:
            first = number
        block.append(line)
    if block:
        yield first, "\n".join(block)


def without_code(text):
    """The text with its code spans blanked, line ends kept, so that what
    follows stays on its own line and column."""
    return CODE_SPAN.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def slug(heading):
    """The anchor GitHub makes of a heading's text."""
    text = CODE_SPAN.sub(lambda m: m.group(2), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link's text stays
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("*", "")
    text = re.sub(r"[^\w\- ]", "", text.lower())
    return text.replace(" ", "-")


def anchors(text):
    found = set()
    seen = {}
    for _, line in prose_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f"{base}-{count}")
    return found


def markdown_files(root):
    found = []
    for folder, subfolders, files in os.walk(root):
        # Build trees (build/, build-*/) hold copies and generated files only.
        subfolders[:] = sorted(d for d in subfolders if d not in LEFT_OUT and not d.startswith("build"))
        found += [os.path.join(folder, name) for name in sorted(files) if name.endswith(".md")]
    return found


def read(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        return handle.read()


def check(root):
    faults = []
    cache = {}

    def anchors_of(path):
        if path not in cache:
            cache[path] = anchors(read(path))
        return cache[path]

    for path in markdown_files(root):
        shown = os.path.relpath(path, root)
        for first, block in paragraphs(read(path)):
            prose = without_code(block)
            for match in LINK.finditer(prose):
                number = first + prose.count("\n", 0, match.start())
                target = match.group(1).strip("<>")
                if not target or URL.match(target):
                    continue
                name, _, fragment = target.partition("#")
                linked = os.path.normpath(os.path.join(os.path.dirname(path), unquote(name))) if name else path
                if not os.path.exists(linked):
                    faults.append(f"{shown}:{number}: {target}: no such file")
                elif fragment and linked.endswith(".md") and unquote(fragment).lower() not in anchors_of(linked):
                    faults.append(f"{shown}:{number}: {target}: no such heading")
    return faults


def planted():
    tree = {
        "README.md": "# Top\n\n## Run the `make run` command\n\n## Run the `make run` command\n\n"
                     "[ok](docs/guide.md) [ok](docs/guide.md#a-keys-place-etckeysini) [ok](#top)\n"
                     "[ok](#run-the-make-run-command-1) ![ok](docs/) [ok](https://example.com/x.md#nowhere)\n"
                     "[bad](docs/gone.md) `[code](gone.md)`\n\n```\n[fenced](gone.md)\n# not a heading\n```\n"
                     "[bad](#not-a-heading) [bad](docs/guide.md#nowhere)\n",
        "docs/guide.md": "# A key's place: `etc/keys.ini`\n\n[ok](../README.md#run-the-make-run-command) "
                         "[bad](README.md)\n\nA link whose text runs over [two\nlines](../README.md#top), one "
                         "[over\nthree\nlines](gone.md),\nand `code [that\nruns over](gone.md)` is text.\n"
                         "| a table row [cut | off |\n| the next row](gone.md) |\n",
        "build/copy.md": "[ignored](nowhere.md)\n",
    }
    with tempfile.TemporaryDirectory() as root:
        for name, text in tree.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                handle.write(text)
        faults = check(root)
    for fault in faults:
        print(fault)
    expected = ["README.md:9: docs/gone.md: no such file", "README.md:15: #not-a-heading: no such heading",
                "README.md:15: docs/guide.md#nowhere: no such heading", "docs/guide.md:3: README.md: no such file",
                "docs/guide.md:6: gone.md: no such file"]
    if sorted(faults) != sorted(expected):
        print("expected:\n  " + "\n  ".join(expected))
        return 1
    print("the planted faults were found, and only they")
    return 0


def main():
    if sys.argv[1:] == ["--planted"]:
        return planted()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} link(s) of the Markdown files lead nowhere")
        return 1
    print("every relative link of the Markdown files leads to a file and heading that exist")
    return 0


if __name__ == "__main__":
    sys.exit(main())

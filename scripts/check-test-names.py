#!/usr/bin/env python3
"""Names two test files of one test program both define.

The test files of a folder are linked into one program. Two files that define
a class or function of the same name outside an anonymous namespace link
without a word when the definitions are inline (member functions written in
the class, templates): the program then runs one file's code in the other's
tests. This lists every such name: a name with external linkage defined by
two or more test files of one program and named in the code of no header of
the tree.
A file-local helper belongs in an anonymous namespace.

usage: scripts/check-test-names.py [build folder]   (default: build, after a build)
Exit status 1 when a name is found.
"""
import os
import re
import subprocess
import sys
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor
from functools import lru_cache

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PREFIXES = ("typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ",
            "construction vtable for ", "guard variable for ", "non-virtual thunk to ",
            "virtual thunk to ", "covariant return thunk to ")
# Names of the namespaces the tree's code lives in: they scope, they are not defined.
NAMESPACES = {"quorlen", "testing", "(anonymous namespace)"}


def header_words():
    words = set()
    for top, dirs, files in os.walk(SOURCE):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        for name in files:
            if name.endswith(".h"):
                with open(os.path.join(top, name), errors="replace") as f:
                    # Character literals first: a '"' would open a string.
                    code = re.sub(r"'(?:\\.|[^'\\])'", " ", f.read())
                    code = re.sub(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\])*\"", " ", code, flags=re.S)
                words.update(re.findall(r"[A-Za-z_]\w*", code))
    return words


def strip_brackets(text, open_char, close_char):
    out, depth = [], 0
    for ch in text:
        if ch == open_char:
            depth += 1
        elif ch == close_char:
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out)


@lru_cache(maxsize=None)
def components(symbol):
    for prefix in PREFIXES:
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
    name = strip_brackets(strip_brackets(symbol.split(" [")[0], "(", ")"), "<", ">").strip()
    # A template function's name starts with its return type.
    name = name.split(" ")[-1]
    # The standard library's, GoogleTest's, fmt's and Qt's own.
    if name.startswith(("std::", "testing::", "__gnu", "fmt::", "Q", "qt_", "_")) or re.match(r"q[A-Z]", name):
        return ()
    parts = [p.strip() for p in name.split("::")]
    # A destructor or operator belongs to its class, already among the parts.
    # Names with two leading underscores are the implementation's, never ours.
    return tuple(p for p in parts if p and p not in NAMESPACES and not p.startswith("__")
            and re.fullmatch(r"[A-Za-z_]\w*", p))


def link_steps(build):
    """Each test program of the build's current layout with its test files' objects.

    Read from build.ninja once: asking ninja program by program, and nm object
    by object, started some 700 processes and took minutes on a busy machine.
    """
    with open(os.path.join(build, "build.ninja"), errors="replace") as f:
        text = f.read().replace("$\n", " ")
    steps = {}
    for line in text.splitlines():
        if not line.startswith("build tests/") or "CXX_EXECUTABLE_LINKER" not in line:
            continue
        outputs, _, rest = line[len("build "):].partition(": ")
        program = outputs.split()[0]
        name = os.path.basename(program)
        if not (name.endswith("_tests") or name.endswith("_test")):
            continue
        inputs = []
        for word in rest.split()[1:]:
            if word in ("|", "||"):
                break
            if word.endswith("_test.cpp.o"):
                inputs.append(word)
        steps[program] = inputs
    return steps


def external_names(build, objs):
    """The external names each object defines, from one nm for all of them."""
    names = defaultdict(list)
    if not objs:
        return names
    out = subprocess.run(["nm", "-A", "-C", "--defined-only", "-g"] + objs, cwd=build,
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        path, _, entry = line.partition(":")
        parts = entry.split(" ", 2)
        if len(parts) == 3:
            names[path].append(parts[2])
    return names


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build")
    known = header_words()
    steps = link_steps(build)
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        defined = dict(zip(steps, pool.map(lambda p: external_names(build, steps[p]), steps)))
    found = 0
    for program in sorted(steps):
        owners = defaultdict(set)
        for obj, symbols in defined[program].items():
            for symbol in symbols:
                local = [p for p in components(symbol) if p not in known]
                if local:
                    owners[local[0]].add(os.path.basename(obj)[:-len(".cpp.o")])
        for name, files in sorted(owners.items()):
            if len(files) > 1:
                found += 1
                print(f"{program}: {name} defined by {', '.join(sorted(files))}")
    print(f"{found} name(s) defined by more than one test file of a program")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

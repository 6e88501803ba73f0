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


def components(symbol):
    for prefix in PREFIXES:
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
    name = strip_brackets(strip_brackets(symbol.split(" [")[0], "(", ")"), "<", ">").strip()
    # A template function's name starts with its return type.
    name = name.split(" ")[-1]
    # The standard library's, GoogleTest's, fmt's and Qt's own.
    if name.startswith(("std::", "testing::", "__gnu", "fmt::", "Q", "qt_", "_")) or re.match(r"q[A-Z]", name):
        return []
    parts = [p.strip() for p in name.split("::")]
    # A destructor or operator belongs to its class, already among the parts.
    # Names with two leading underscores are the implementation's, never ours.
    return [p for p in parts if p and p not in NAMESPACES and not p.startswith("__")
            and re.fullmatch(r"[A-Za-z_]\w*", p)]


def programs(build):
    for top, _, files in os.walk(os.path.join(build, "tests")):
        for name in files:
            path = os.path.join(top, name)
            if "CMakeFiles" not in top and os.access(path, os.X_OK) and "." not in name \
                    and (name.endswith("_tests") or name.endswith("_test")):
                yield os.path.relpath(path, build)


def objects(build, program):
    # A program left over from an earlier layout of the build is no target: no objects.
    commands = subprocess.run(["ninja", "-C", build, "-t", "commands", program],
                              capture_output=True, text=True).stdout.splitlines()
    link = commands[-1] if commands else ""
    return [w for w in link.split() if w.endswith("_test.cpp.o")]


def external_names(build, obj):
    out = subprocess.run(["nm", "-C", "--defined-only", "-g", os.path.join(build, obj)],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            yield parts[2]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build")
    known = header_words()
    found = 0
    for program in sorted(programs(build)):
        owners = defaultdict(set)
        for obj in objects(build, program):
            for symbol in external_names(build, obj):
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

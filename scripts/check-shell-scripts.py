#!/usr/bin/env python3
"""Runs shellcheck over every shell script of the source tree.

A script is a file ending in .sh or one whose first line starts a POSIX shell
or bash. Each is checked from its own folder (sourced helpers followed), so a
fault anywhere in a script fails the test. Without shellcheck the test is
skipped (status 77), since it is an optional package of the machine.
"""
import os
import shutil
import subprocess
import sys

SKIP = 77
SHELLS = ("sh", "bash", "dash")
LEFT_OUT = {".git", "node_modules"}


def is_script(path):
    if path.endswith(".sh"):
        return True
    try:
        with open(path, "rb") as handle:
            first = handle.readline(200)
    except OSError:
        return False
    if not first.startswith(b"#!"):
        return False
    words = first[2:].decode("ascii", "replace").split()
    if not words:
        return False
    program = os.path.basename(words[0])
    if program == "env" and len(words) > 1:
        program = words[1]
    return program in SHELLS


def scripts(source):
    found = []
    for folder, subfolders, files in os.walk(source):
        # Build trees (build/, build-*/) hold copies and generated files only.
        subfolders[:] = sorted(d for d in subfolders if d not in LEFT_OUT and not d.startswith("build"))
        for name in sorted(files):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path) and is_script(path):
                found.append(path)
    return found


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    shellcheck = shutil.which("shellcheck")
    if shellcheck is None:
        print("shellcheck is not installed (scripts/install-deps.sh installs it): skipped")
        return SKIP
    found = scripts(source)
    if not found:
        print("no shell scripts found below " + source)
        return 1
    result = subprocess.run([shellcheck, "-x", "-P", "SCRIPTDIR", "-f", "gcc"] + found,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    if result.stdout:
        print(result.stdout, end="")
    print("%d scripts checked: %s" % (len(found), "clean" if result.returncode == 0 else "findings above"))
    return 0 if result.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

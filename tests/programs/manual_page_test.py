#!/usr/bin/env python3
"""The manual pages list the switches each program's --help lists, no more and
no fewer, and give the statuses it ends with.

Usage: manual_page_test.py MANFOLDER NAME=PATH ...

A page's switches are the tags of its OPTIONS section (".TP" then the tag);
the program's are the first column of its --help lines. Each switch is
compared by its name ("/REPORT" of "/REPORT:NAME", "--port" of "--port N").
"""
import os
import re
import subprocess
import sys

SWITCH = re.compile(r"^(--?[A-Za-z][A-Za-z0-9-]*|/[A-Za-z]+)")


def switch_names(column):
    names = set()
    for item in column.split(","):
        match = SWITCH.match(item.strip())
        if match:
            names.add(match.group(1))
    return names


def help_switches(text):
    names = set()
    for line in text.splitlines():
        if not line.startswith("  ") or not line.strip()[:1] in ("-", "/"):
            continue
        column = re.split(r"\s{2,}", line.strip())[0]
        names |= switch_names(column)
    return names


def roff_text(line):
    line = re.sub(r"^\.(B|BI|BR|I|IR|RB|RI)\s+", "", line)
    line = line.replace("\\-", "-").replace('"', "")
    return re.sub(r"\\f[BIRP]", "", line)


def page_sections(text):
    sections, name = {}, None
    for line in text.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            sections[name] = []
        elif name is not None:
            sections[name].append(line)
    return sections


def page_switches(lines):
    names = set()
    for i, line in enumerate(lines):
        if line.strip() == ".TP" and i + 1 < len(lines):
            names |= switch_names(roff_text(lines[i + 1]))
    return names


def main():
    folder = sys.argv[1]
    programs = dict(argument.split("=", 1) for argument in sys.argv[2:])
    failures = []
    for program, path in sorted(programs.items()):
        pages = [f for f in os.listdir(folder) if re.fullmatch(re.escape(program) + r"\.[18]", f)]
        if len(pages) != 1:
            failures.append("%s: %d manual pages in %s" % (program, len(pages), folder))
            continue
        with open(os.path.join(folder, pages[0]), encoding="utf-8") as handle:
            sections = page_sections(handle.read())
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        done = subprocess.run([path, "--help"], env=env, capture_output=True, text=True, timeout=60, check=False)
        if done.returncode != 0:
            failures.append("%s: --help ended with %d: %s" % (program, done.returncode, done.stderr.strip()))
            continue
        listed = help_switches(done.stdout) - {"-h"}
        documented = page_switches(sections.get("OPTIONS", [])) - {"-h"}
        if listed != documented:
            failures.append("%s: --help lists %s, the page %s; only in --help: %s, only in the page: %s" %
                            (program, sorted(listed), pages[0], sorted(listed - documented),
                             sorted(documented - listed)))
        statuses = " ".join(sections.get("EXIT STATUS", []))
        for status in sorted(set(re.findall(r"[Ss]tatus (\d)", done.stdout)) | {"0", "1", "2"}):
            if not re.search(r"(^|\D)%s(\D|$)" % status, statuses):
                failures.append("%s: the page's EXIT STATUS does not give status %s" % (program, status))
    for line in failures:
        print("FAIL: " + line)
    print("%d pages checked, %d failures" % (len(programs), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

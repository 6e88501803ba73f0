#!/usr/bin/env python3
"""Fails when a source file includes a header it may not: another program's
folder, or a room above its own.

The shared rooms (platform, common, linkservers) never include a program's
folder, and no program includes another program's. Where the order of the
rooms is drawn (below), a room includes only rooms below it; rooms of one rank
include each other only where they are one library. A program's main.cpp
stands above every room of its program. Tests and benchmarks are above all.

usage: check-include-rooms.py [SOURCE_DIR]     check the tree
       check-include-rooms.py --planted        show that planted faults are found
"""
import os
import re
import sys

PROGRAMS = ["server", "terminal", "KDRCom", "FZCom", "tools/converter", "tools/keyservice",
            "tools/maintenance", "tools/modemsetup", "tools/restart"]
SHARED = ["platform", "common", "linkservers"]
NOT_CODE = ["tests", "bench", "packaging", "scripts", "cmake"]

# The rooms in order, lowest first: (folder, rank). A file belongs to the
# longest folder that holds it.
RANKS = [
    ("platform", 0),
    ("common/base", 1),
    ("common/crypto", 2),
    ("common/system", 3), ("common/settings", 3),
    ("common/store", 4), ("common/users", 4), ("common/cards", 4),
    ("common/com", 5), ("common/forms", 5),
    ("common/efsnet", 6), ("common/submission", 6), ("common/conversion", 6),
    ("common/reports", 7),
    ("linkservers/support", 8),
    ("linkservers/iplink", 9),
    ("linkservers/link", 10),
    ("server/core", 20),
    ("server/intake", 21),
    ("server/processors/base", 22),
    ("server/processors/first", 23), ("server/processors/gift", 23), ("server/processors/efsnet", 23),
    ("server/processors", 24),
    ("server/processing", 25),
    ("server/log", 26), ("server/installation", 26),
    ("server/setup", 27),
    ("server/loop", 28),
    ("server/jobs", 29),
    ("server/shell", 30),
    ("server/shell/forms", 31),
]
# Rooms of one rank that are one library and need each other.
ONE_LIBRARY = {frozenset(("common/system", "common/settings"))}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def owner(path, folders):
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def room(path):
    found = owner(path, [f for f, _ in RANKS])
    return found, dict(RANKS).get(found)


def fault(source, header):
    """Why `source` may not include `header`, or None."""
    program = owner(source, PROGRAMS)
    target_program = owner(header, PROGRAMS)
    if owner(header, NOT_CODE):
        return f"includes test or build code ({header})"
    if program is None and target_program is not None:
        return f"shared code includes the program folder {target_program} ({header})"
    if program and target_program and program != target_program:
        return f"the program folder {program} includes the program folder {target_program} ({header})"
    if os.path.basename(source) == "main.cpp":
        return None
    from_room, from_rank = room(source)
    to_room, to_rank = room(header)
    if from_rank is None or to_rank is None or from_room == to_room:
        return None
    if to_rank > from_rank:
        return f"the room {from_room} includes the higher room {to_room} ({header})"
    if to_rank == from_rank and frozenset((from_room, to_room)) not in ONE_LIBRARY:
        return f"the room {from_room} includes its neighbour {to_room} ({header})"
    return None


def check(files, read):
    faults = []
    known = set(files)
    for source in files:
        if not source.endswith((".h", ".cpp", ".c")) or owner(source, NOT_CODE):
            continue
        for header in INCLUDE.findall(read(source)):
            if header not in known:
                continue  # a system, generated or relative header
            why = fault(source, header)
            if why:
                faults.append(f"{source}: {why}")
    return faults


def planted():
    tree = {
        "common/base/a.h": '#include "server/core/b.h"\n',
        "common/store/c.h": '#include "common/reports/d.h"\n',
        "server/core/b.h": "",
        "common/reports/d.h": "",
        "server/processors/first/e.cpp": '#include "server/processors/gift/f.h"\n',
        "server/processors/gift/f.h": "",
        "server/processors/base/g.h": '#include "server/processing/h.h"\n',
        "server/processing/h.h": '#include "server/processors/base/g.h"\n',
        "terminal/reports/i.cpp": '#include "server/core/b.h"\n#include "common/reports/d.h"\n',
        "server/shell/main.cpp": '#include "server/shell/forms/j.h"\n',
        "server/shell/forms/j.h": "",
        "server/setup/m.h": '#include "server/loop/n.h"\n',
        "server/loop/n.h": '#include "server/setup/m.h"\n#include "server/log/o.h"\n',
        "server/log/o.h": '#include "server/installation/p.h"\n',
        "server/installation/p.h": "",
        "server/jobs/q.cpp": '#include "server/loop/n.h"\n#include "server/shell/r.h"\n',
        "server/shell/r.h": '#include "server/jobs/q.h"\n',
        "server/jobs/q.h": "",
        "common/settings/k.h": '#include "common/system/l.h"\n',
        "common/system/l.h": '#include "common/settings/k.h"\n',
    }
    faults = check(sorted(tree), tree.get)
    for f in faults:
        print(f)
    expected = ["common/base/a.h", "common/store/c.h", "server/processors/first/e.cpp",
                "server/processors/base/g.h", "terminal/reports/i.cpp", "server/setup/m.h",
                "server/log/o.h", "server/jobs/q.cpp"]
    found = sorted(f.split(":")[0] for f in faults)
    if found != sorted(expected):
        print(f"expected faults in {sorted(expected)}, found {found}")
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--planted"]:
        return planted()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = []
    for top in sorted({folder.split("/")[0] for folder in PROGRAMS + SHARED}):
        for folder, _, names in os.walk(os.path.join(root, top)):
            files += [os.path.relpath(os.path.join(folder, n), root) for n in names]

    def read(path):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            return f.read()

    faults = check(files, read)
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) across the rooms' order; see the layout in docs/development.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""How long another account can read the card on the terminal's command line.

Usage (as root): command_line_window.py [--starts N] [--user NAME] QUORLEN...

Starts the terminal N times (50 by default; several builds of it in turn) with a card, a track and an
expiry on its command line and --help (it answers and ends: what is measured
lies before its main). For each start a process of the user NAME (nobody by
default) reads /proc/<pid>/cmdline over and over from before the exec until
the process is gone, as a process-monitoring tool of another account would.
Printed: in how many starts the card was read, and the time from the first
read of the terminal's own command line to the last read that still showed
the card (a lower bound of the window: the exec came a little before the first
read). A measurement for the administrator's guide, not a test: its figures
are the machine's.
"""
import os
import pwd
import statistics
import subprocess
import sys

CARD = "4111111111111111"
LINE = ["--help", "/TRANSACTIONTYPE:PURCHASE", "/AMOUNT:12.50", "/ACCOUNT:" + CARD, "/EXP:1230",
        "/SWIPE:%B" + CARD + "^DOE/J^3012101?"]

# The reader, run as the other account: "ready", then one line once the
# process is gone (reaped): reads, reads of the terminal's line, reads with the card,
# the first read of the terminal's line and the last with the card (ns).
READER = r"""
import os, sys, time
pid, program, card = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
path = "/proc/%s/cmdline" % pid
print("ready", flush=True)
reads = own = seen = 0
first = last = None
while True:
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        break
    try:
        line = os.read(fd, 65536)
    except OSError:
        line = b""
    os.close(fd)
    now = time.monotonic_ns()
    if not line:
        continue  # inside the exec, or ended and not yet reaped
    reads += 1
    if line.split(b"\0", 1)[0] == program:
        own += 1
        if first is None:
            first = now
        if card in line:
            seen += 1
            last = now
print(reads, own, seen, first or 0, last or 0, flush=True)
"""


def one_start(program, user):
    go_read, go_write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(go_write)
        os.read(go_read, 1)
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        os.execv(program, [program] + LINE)
    os.close(go_read)
    account = pwd.getpwnam(user)
    reader = subprocess.Popen(["setpriv", "--reuid=%d" % account.pw_uid, "--regid=%d" % account.pw_gid,
                               "--clear-groups", "--",
                               sys.executable, "-c", READER, str(child), program, CARD],
                              stdout=subprocess.PIPE, text=True)
    assert reader.stdout.readline().strip() == "ready"
    os.write(go_write, b"x")
    os.close(go_write)
    os.waitpid(child, 0)
    reads, own, seen, first, last = (int(word) for word in reader.stdout.readline().split())
    reader.wait()
    return reads, own, seen, (last - first) / 1e6 if seen else 0.0


def main():
    arguments = sys.argv[1:]
    starts, user = 50, "nobody"
    while arguments and arguments[0].startswith("--"):
        option, value = arguments.pop(0), arguments.pop(0)
        starts, user = (int(value), user) if option == "--starts" else (starts, value)
    programs = [os.path.abspath(program) for program in arguments]
    # Several programs are started in turn, so that each meets the same load.
    results = {program: [] for program in programs}
    for _ in range(starts):
        for program in programs:
            results[program].append(one_start(program, user))
    for program in programs:
        runs = results[program]
        windows = sorted(window for _, _, seen, window in runs if seen)
        print("%s: %d starts, the card read by %s in %d of them (%d reads, %d of the terminal's line)" %
              (program, starts, user, len(windows), sum(r[0] for r in runs), sum(r[1] for r in runs)))
        if windows:
            print("  window in ms: min %.2f, median %.2f, 90th %.2f, max %.2f" %
                  (windows[0], statistics.median(windows), windows[int(0.9 * (len(windows) - 1))], windows[-1]))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A stand-in for a VPN client's command-line program or a ping program.

    vpn_command.py SCRIPT [ARGUMENT ...]

SCRIPT is a text file that says what each call does, one directive a line:

    record PATH     every call appends one line to PATH: its process id and
                    its ARGUMENTs, separated by the character 0x1F
    run             starts the description of the next call
    out TEXT        a line written to standard output
    err TEXT        a line written to standard error
    exit N          the exit code (0 when not given)
    hang            after its output the call waits until it is killed

The n-th call (counted by the lines of the record file) follows the n-th
"run"; calls beyond the last "run" repeat it.
"""
import os
import sys
import time


def read_script(path):
    record = None
    runs = []
    with open(path, encoding="utf-8") as script:
        for raw in script:
            line = raw.rstrip("\n")
            word, _, rest = line.partition(" ")
            if word == "record":
                record = rest
            elif word == "run":
                runs.append({"out": [], "err": [], "exit": 0, "hang": False})
            elif word in ("out", "err"):
                runs[-1][word].append(rest)
            elif word == "exit":
                runs[-1]["exit"] = int(rest)
            elif word == "hang":
                runs[-1]["hang"] = True
    return record, runs


def main():
    record, runs = read_script(sys.argv[1])
    calls = 0
    if record:
        if os.path.exists(record):
            with open(record, encoding="utf-8") as earlier:
                calls = sum(1 for _ in earlier)
        with open(record, "a", encoding="utf-8") as log:
            log.write("\x1f".join([str(os.getpid())] + sys.argv[2:]) + "\n")
    run = runs[min(calls, len(runs) - 1)] if runs else {"out": [], "err": [], "exit": 0, "hang": False}
    for line in run["out"]:
        print(line, flush=True)
    for line in run["err"]:
        print(line, file=sys.stderr, flush=True)
    if run["hang"]:
        while True:
            time.sleep(60)
    return run["exit"]


if __name__ == "__main__":
    sys.exit(main())

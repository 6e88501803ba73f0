#!/usr/bin/env python3
"""Each program of the system started without what it needs.

Usage: program_start_test.py NAME=PATH ...   (the twelve programs)

For every program: --help and --version without a display (status 0), an
unknown switch (status 2, one line naming it, on standard error and in the
event log), a system root that cannot exist (status 1, the path named, nothing
made), and no display at all or one that does not answer (status 1 naming the
display for a program with windows; the others do their work). No case may
end on a signal (Qt's abort is status 134).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

VERSION = re.compile(r"^(\S+) \(Quorlen\) \d+\.\d+\.\d+$")
WINDOWED = {"QorlnSrv", "Quorlen", "QVConvert", "QVUpgrade", "QVAPNotCaptured"}
MODEM_SETUP = {"FZConfigModem", "KDRConfigModem"}

# What each program is given for its work when the display or the root is
# what the case takes away, and what it then ends with.
WORK = {
    "KdrCom": ["/RegServer"],
    "FennickCom": ["/RegServer"],
    "VURazodiru": ["--daemon", "--port=0"],
    "RivuvirUR": ["--limit-ms=0", "/T"],
}

failures = []


def fail(program, case, text):
    failures.append("%s, %s: %s" % (program, case, text))


def environment(root, events, display=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUORLEN_KEY_SERVICE_PORT")}
    env["QUORLEN_ROOT"] = root
    env["QUORLEN_EVENTLOG_FILE"] = events
    env["XDG_CONFIG_HOME"] = os.path.join(os.path.dirname(root), "config")
    env["XDG_RUNTIME_DIR"] = os.path.dirname(root)
    if display is not None:
        env["DISPLAY"] = display
    return env


def run(path, args, env):
    try:
        done = subprocess.run([path] + args, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, errors="replace", timeout=60, check=False)
    except subprocess.TimeoutExpired:
        return None
    return done


def check_no_signal(program, case, done):
    if done is None:
        fail(program, case, "did not end within 60 s")
        return False
    if done.returncode < 0 or done.returncode >= 128:
        fail(program, case, "ended on a signal (status %d): %s" % (done.returncode, done.stderr.strip()))
        return False
    return True


def events_text(events):
    try:
        with open(events, encoding="utf-8", errors="replace") as handle:
            return handle.read()
    except OSError:
        return ""


def expect(program, case, done, status, stderr_has=None, one_line=False):
    if not check_no_signal(program, case, done):
        return
    if done.returncode != status:
        fail(program, case, "status %d, expected %d; stderr: %s" % (done.returncode, status, done.stderr.strip()))
    if stderr_has is not None and stderr_has not in done.stderr:
        fail(program, case, "standard error does not name %r: %r" % (stderr_has, done.stderr))
    if one_line and len(done.stderr.strip().splitlines()) != 1:
        fail(program, case, "not one line on standard error: %r" % done.stderr)


def stop_daemon(done):
    """Ends the key service a case started in the background (its own process id, from its line)."""
    found = re.search(r"process (\d+)", done.stdout if done else "")
    if found:
        try:
            os.kill(int(found.group(1)), signal.SIGTERM)
        except ProcessLookupError:
            pass


def check_program(program, path, work):
    scratch = os.path.join(work, program)
    os.makedirs(scratch)
    root = os.path.join(scratch, "root")
    os.makedirs(root)
    events = os.path.join(scratch, "events.log")
    args = WORK.get(program, [])

    for switch in ("--help", "--version"):
        done = run(path, [switch], environment(root, events))
        expect(program, switch + " without a display", done, 0)
        if done and switch == "--version":
            line = done.stdout.strip()
            match = VERSION.match(line)
            if not match:
                fail(program, "--version", "not a version line: %r" % line)
        if done and switch == "--help" and len(done.stdout.strip().splitlines()) < 3:
            fail(program, "--help", "no list of switches: %r" % done.stdout)

    done = run(path, ["--no-such-switch"], environment(root, events))
    expect(program, "an unknown switch", done, 2, "--no-such-switch", one_line=True)
    if "--no-such-switch" not in events_text(events):
        fail(program, "an unknown switch", "the event log does not name it: %r" % events_text(events))

    # A root below a regular file: nobody, root included, can make it.
    blocker = os.path.join(scratch, "not-a-folder")
    with open(blocker, "w", encoding="ascii") as handle:
        handle.write("x")
    missing = os.path.join(blocker, "root")
    env = environment(missing, events)
    env["QT_QPA_PLATFORM"] = "offscreen"
    done = run(path, args, env)
    expect(program, "a root that cannot exist", done, 1, missing)
    stop_daemon(done)
    if missing not in events_text(events):
        fail(program, "a root that cannot exist", "the event log does not name the root")

    # No display at all, then one that does not answer.
    done = run(path, args, environment(root, events))
    if program in WINDOWED:
        expect(program, "no display", done, 1, "no display is set", one_line=True)
        done = run(path, args, environment(root, events, display=":64999"))
        expect(program, "a display that does not answer", done, 1, '":64999"', one_line=True)
    elif program in MODEM_SETUP:
        # Its boxes go to standard error: the folder of its settings is missing here.
        expect(program, "no display", done, 1, "no display is set")
    else:
        expect(program, "no display", done, 0)
        stop_daemon(done)


def main():
    programs = dict(argument.split("=", 1) for argument in sys.argv[1:])
    if len(programs) != 12:
        print("expected the twelve programs, got: " + ", ".join(sorted(programs)))
        return 1
    work = tempfile.mkdtemp(prefix="quorlen-programs-")
    try:
        for program, path in sorted(programs.items()):
            check_program(program, path, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for line in failures:
        print("FAIL: " + line)
    print("%d programs checked, %d failures" % (len(programs), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""A Hayes data modem and the telephone network behind it, on a pseudo-terminal.

    simulated_modem.py SCRIPT RECORD DEVICE

The modem opens a pseudo-terminal and publishes its device path as the
symbolic link DEVICE (the path a test writes into modems.ini). When the modem
drops a call by closing its side, the terminal side sees the line hang up;
the modem then publishes a new pseudo-terminal at DEVICE for the next call.

It answers command lines ("AT...", ended by CR) without echo, in words:

    ATD... (ATDT, ATDP)   dials the number after the dial letter; the call
                          then goes as SCRIPT says for that number
    ATH                   hangs up (after the escape sequence in a call)
    ATO                   goes back to the call after the escape sequence
    any other AT command  answered as SCRIPT's "init" says

A byte from the terminal side while a call is being dialled aborts the dial
("NO CARRIER") and starts a new command line. In a call, "+++" with a quiet
guard time before and after it is the escape sequence ("OK", command mode
with the call still up); every other byte goes to the call's host.

SCRIPT is a JSON object:

    "guard"    guard time of the escape sequence in seconds (default 1.0)
    "init"     "ok" (default), "error" or "silence": the answer to commands
               other than ATD, ATH and ATO
    "numbers"  {NUMBER: [CALL, ...]}: the n-th dial of NUMBER follows the
               n-th CALL; dials beyond the last repeat it
    "other"    the CALL of every number not listed (default: no answer)

CALL is a JSON object:

    "outcome"          "connect", "busy", "no answer", "no dialtone",
                       "no carrier", "error" or "silence" (never answered)
    "delay"            seconds before the answer (a slow answer; default 0)
    "host"             the module in this folder that serves a connected
                       call (default "echo_host"), see below
    "options"          handed to the host as it is
    "drop_after_bytes" the modem drops the call after that many bytes from
                       the terminal side
    "drop_after"       the modem drops the call that many seconds after
                       it connected

A host module has a class Host(line, options) with the methods connected(),
received(data), tick() (about every 10 ms) and ended(); line offers
send(data), drop() (the far end hangs up) and record(kind, detail).

RECORD gets one line per event, the kind and its detail separated by a TAB:

    command AT...      a command other than a dial (init strings included)
    dial NUMBER        a dial
    answer TEXT        the answer to a dial ("CONNECT 1200", "BUSY", ...)
    abort              a dial aborted by the terminal side
    escape             the escape sequence
    received HEX       bytes of a call from the terminal side
    sent HEX           bytes of a call to the terminal side
    hangup local       ATH ended a call (or a dial)
    hangup closed      the terminal side closed the line during a call
    hangup remote      the modem dropped the call
"""
import fcntl
import importlib.util
import json
import os
import re
import select
import signal
import sys
import termios
import time
import tty

POLL = 0.01


class Record:
    def __init__(self, path):
        self.file = open(path, "a", encoding="latin-1")

    def write(self, kind, detail=""):
        self.file.write(f"{kind}\t{detail}\n")
        self.file.flush()


class Line:
    """What a host sees of the call."""

    def __init__(self, modem):
        self.modem = modem

    def send(self, data):
        self.modem.send_data(bytes(data))

    def drop(self):
        self.modem.drop_call()

    def record(self, kind, detail=""):
        self.modem.record.write(kind, detail)


def load_host(name, line, options):
    if not re.fullmatch(r"[a-z0-9_]+", name):
        raise ValueError(f"not a host module: {name!r}")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".py")
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.Host(line, options)


ANSWERS = {
    "connect": "CONNECT 1200",
    "busy": "BUSY",
    "no answer": "NO ANSWER",
    "no dialtone": "NO DIALTONE",
    "no carrier": "NO CARRIER",
    "error": "ERROR",
}


class Modem:
    def __init__(self, script, record, device):
        self.guard = float(script.get("guard", 1.0))
        self.init = script.get("init", "ok")
        self.numbers = script.get("numbers", {})
        self.other = script.get("other", {"outcome": "no answer"})
        self.dials = {}
        self.record = Record(record)
        self.device = device
        self.master = -1
        self.state = "command"  # command, dialling, call, online (command mode in a call)
        self.command = b""
        self.call = None
        self.answer_at = None
        self.host = None
        self.connected_at = None
        self.call_bytes = 0
        self.last_rx = 0.0
        self.plus = b""  # '+' bytes held back as a possible escape sequence
        self.plus_at = 0.0
        self.new_line()

    # The line itself.

    def new_line(self):
        master, slave = os.openpty()
        tty.setraw(slave)
        name = os.ttyname(slave)
        # Published before the old line goes, so a terminal that sees the old
        # line hang up finds the new one.
        link = self.device + ".new"
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(name, link)
        os.replace(link, self.device)
        os.close(slave)
        self.slave_name = name
        self.opened = False
        old, self.master = self.master, master
        if old >= 0:
            os.close(old)

    def forget_exclusive_hold(self):
        # A serial port forgets its last holder's exclusive hold when the
        # holder goes; a pseudo-terminal keeps it while this side is open, so
        # a holder killed with the line held would keep out the next one.
        self.opened = False
        try:
            fd = os.open(self.slave_name, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            return
        try:
            fcntl.ioctl(fd, getattr(termios, "TIOCNXCL", 0x540D))
        except OSError:
            pass
        finally:
            os.close(fd)

    def write(self, data):
        try:
            os.write(self.master, data)
        except OSError:
            pass

    def result(self, text):
        self.write(b"\r\n" + text.encode("latin-1") + b"\r\n")

    def send_data(self, data):
        if self.state == "call" and data:
            self.record.write("sent", data.hex())
            self.write(data)

    # Calls.

    def call_for(self, number):
        calls = self.numbers.get(number)
        if not calls:
            return self.other
        n = self.dials.get(number, 0)
        self.dials[number] = n + 1
        return calls[min(n, len(calls) - 1)]

    def dial(self, number):
        self.record.write("dial", number)
        self.call = self.call_for(number)
        self.state = "dialling"
        outcome = self.call.get("outcome", "no answer")
        delay = float(self.call.get("delay", 0))
        self.answer_at = None if outcome == "silence" else time.monotonic() + delay

    def answer(self):
        outcome = self.call.get("outcome", "no answer")
        text = ANSWERS[outcome]
        self.record.write("answer", text)
        self.result(text)
        if outcome != "connect":
            self.end_call()
            return
        self.state = "call"
        self.connected_at = time.monotonic()
        self.call_bytes = 0
        self.last_rx = time.monotonic()
        self.plus = b""
        self.host = load_host(self.call.get("host", "echo_host"), Line(self), self.call.get("options", {}))
        self.host.connected()

    def end_call(self):
        if self.host is not None:
            host, self.host = self.host, None
            host.ended()
        self.state = "command"
        self.call = None
        self.command = b""

    def drop_call(self):
        if self.state in ("call", "online"):
            self.record.write("hangup", "remote")
            self.end_call()
            self.new_line()

    # Command mode.

    def command_line(self, line):
        text = line.decode("latin-1").strip()
        upper = text.upper()
        if not upper.startswith("AT"):
            return
        if upper.startswith("ATD"):
            number = text[3:]
            if number[:1].upper() in ("T", "P"):
                number = number[1:]
            if self.state == "online":
                self.result("ERROR")
                return
            self.dial(number.strip())
        elif upper.startswith("ATH"):
            if self.state == "online":
                self.record.write("hangup", "local")
                self.end_call()
            self.result("OK")
        elif upper.startswith("ATO") and self.state == "online":
            self.result("CONNECT 1200")
            self.state = "call"
            self.last_rx = time.monotonic()
        else:
            self.record.write("command", text)
            if self.init == "ok":
                self.result("OK")
            elif self.init == "error":
                self.result("ERROR")

    def command_bytes(self, data):
        for byte in data:
            if self.state == "dialling":
                self.record.write("abort")
                self.result("NO CARRIER")
                self.end_call()
            if byte in (0x0D, 0x0A):
                if self.command:
                    line, self.command = self.command, b""
                    self.command_line(line)
            else:
                self.command += bytes([byte])

    # A call.

    def call_bytes_in(self, data):
        now = time.monotonic()
        passed = b""
        for byte in data:
            if byte == 0x2B and (self.plus or now - self.last_rx >= self.guard / 2) and len(self.plus) < 3:
                if not self.plus:
                    self.plus_at = now
                self.plus += b"+"
                continue
            passed += self.plus + bytes([byte])
            self.plus = b""
        self.last_rx = now
        if passed:
            self.to_host(passed)

    def to_host(self, data):
        self.record.write("received", data.hex())
        self.call_bytes += len(data)
        self.host.received(data)
        limit = self.call and self.call.get("drop_after_bytes")
        if self.state == "call" and limit is not None and self.call_bytes >= int(limit):
            self.drop_call()

    def call_tick(self):
        now = time.monotonic()
        if self.plus and now - self.last_rx >= self.guard:
            if len(self.plus) == 3:
                self.plus = b""
                self.record.write("escape")
                self.state = "online"
                self.result("OK")
                return
            held, self.plus = self.plus, b""
            self.to_host(held)
            if self.state != "call":
                return
        after = self.call.get("drop_after")
        if after is not None and now - self.connected_at >= float(after):
            self.drop_call()
            return
        self.host.tick()

    # The loop.

    def run(self):
        poller = select.poll()
        registered = -1
        while True:
            if registered != self.master:
                if registered >= 0:
                    try:
                        poller.unregister(registered)
                    except KeyError:
                        pass
                poller.register(self.master, select.POLLIN)
                registered = self.master
            events = poller.poll(POLL * 1000)
            closed = False
            for _, mask in events:
                if mask & select.POLLIN:
                    try:
                        data = os.read(self.master, 4096)
                    except OSError:
                        data = b""
                    if data:
                        self.opened = True
                        if self.state == "call":
                            self.call_bytes_in(data)
                        else:
                            self.command_bytes(data)
                    else:
                        closed = True
                elif mask & (select.POLLHUP | select.POLLERR):
                    closed = True
            if closed:
                # Nobody holds the terminal side open.
                if self.state in ("call", "online", "dialling"):
                    self.record.write("hangup", "closed")
                    self.end_call()
                self.command = b""
                if self.opened:
                    self.forget_exclusive_hold()
                time.sleep(POLL)
            if self.state == "dialling" and self.answer_at is not None and time.monotonic() >= self.answer_at:
                self.answer()
            if self.state == "call":
                self.call_tick()


def main():
    script_path, record_path, device = sys.argv[1:4]
    with open(script_path, encoding="utf-8") as script:
        modem = Modem(json.load(script), record_path, device)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    modem.run()


if __name__ == "__main__":
    main()

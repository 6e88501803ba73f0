#!/usr/bin/env python3
"""The simulated query interface of the gift-card processor: the other side of
the server's gift-card HTTPS link.

    gift_web_host.py --cert host.pem --key host.key --port-file F
                     --record R [--script S.json] [--access HVN_TQARZ]

It listens over HTTPS (the peers' test certificates, TLS 1.2 or newer) on a
free loopback port and writes the port into the port file once it is ready.
Every GET is parsed and checked: the keys of its operation in their fixed
order (a bracketed key only with a value; D_RCON and D_RAMT together or not
at all, right before PAS), every value encoded (letters, digits and "%XX"
with upper-case hex digits only), D_DTIME today's date and "120101", D_REF a
number, PAS the access value and last.

The record file gets one line per request, written before it is answered:
the query as sent, a tab, and its problems joined by "; " (empty when none).

The script (JSON, all keys optional):
    {"answers": {"ISS": [A, ...], "*": [A, ...]}}
Each request takes the next answer of its operation's list (or of "*"); the
last one repeats. Without any, the host approves as the processor does:
line 1 "45|<balance>", line 2 its own transaction id "T<n>", the balance
before, the request's amount and the rest of the eight fields (line 3 as
well for the operations that have one). The balance is "balance" of the
script (default 15.97); with "ledger": true each card keeps its own, which
issues, returns and adjustments raise and redemptions lower. An answer A:
    {"lines": ["45|25.00", "T1|2712|20.00|5.00"],   the answer lines ('|' fields)
     "fail": "status" | "stall" | "huge" | "endless",
     "status": 500,                                  HTTP status of "status"
     "stall_seconds": 60,                            "stall": wait, then close
     "bytes": 1048576}                               "huge": a body of this many bytes
                                                     with its Content-Length; "endless":
                                                     a body without one that never ends
"""

import argparse
import datetime
import urllib.parse
from decimal import Decimal
import json
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler

import tls_peer

TAIL = "[CDE] [EMP] [EXT] [D_TERM] D_DTIME D_BAT D_REF"
ROWS = {
    "ISS": "ACT CID AMT SID STR " + TAIL,
    "RED": "ACT CID AMT SID STR [CDE] [EMP] [EXT] [HOMT] [HOID] [D_TERM] D_DTIME D_BAT D_REF",
    "QINQ": "ACT CID HCT HLI SID D_DTIME D_BAT D_REF STR",
    "VOID": "ACT CID ACD SID STR " + TAIL,
    "MRET": "ACT CID AMT SID STR " + TAIL,
    "TFER": "ACT CID HCT TAC SID STR " + TAIL,
    "COMB": "ACT CID HCT TAC SID STR " + TAIL,
    "ATV": "ACT CID SID STR " + TAIL,
    "JADJ": "ACT CID AMT SID STR " + TAIL,
    "MULT": "ACT TAC CID AMT NBR SID STR " + TAIL,
}
ENCODED = re.compile(r"^(?:[A-Za-z0-9]|%[0-9A-F]{2})*$")


def check(pairs, access):
    """Problems of a query given as (key, raw value) pairs."""
    problems = []
    if not pairs or pairs[0][0] != "OPCODE":
        return ["the query does not start with OPCODE"]
    opcode = pairs[0][1]
    if opcode not in ROWS:
        return ["unknown OPCODE %s" % opcode]
    rest = pairs[1:]
    if not rest or rest[-1] != ("PAS", access):
        problems.append("PAS missing, wrong or not last")
    else:
        rest = rest[:-1]
    if len(rest) >= 2 and rest[-2][0] == "D_RCON" and rest[-1][0] == "D_RAMT":
        rest = rest[:-2]
    at = 0
    for word in ROWS[opcode].split():
        optional = word.startswith("[")
        key = word.strip("[]")
        if at < len(rest) and rest[at][0] == key:
            if optional and rest[at][1] == "":
                problems.append("empty optional pair %s" % key)
            at += 1
        elif not optional:
            problems.append("%s missing or out of order" % key)
    if at != len(rest):
        problems.append("unexpected keys %s" % [k for k, _ in rest[at:]])
    for key, value in pairs[1:]:
        if key not in ("PAS",) and not ENCODED.match(value):
            problems.append("%s not encoded: %s" % (key, value))
    values = dict(pairs)
    today = datetime.date.today().strftime("%Y%m%d")
    if values.get("D_DTIME") != today + "120101":
        problems.append("D_DTIME %s" % values.get("D_DTIME"))
    if not values.get("D_REF", "").isdigit():
        problems.append("D_REF %s" % values.get("D_REF"))
    return problems


class Service:
    def __init__(self, script, record_path, access):
        self.answers = script.get("answers", {})
        self.balance = Decimal(str(script.get("balance", "15.97")))
        self.ledger = {} if script.get("ledger") else None
        self.approved = 0
        self.used = {}
        self.record_path = record_path
        self.access = access
        self.lock = threading.Lock()

    def next_answer(self, opcode):
        name = opcode if opcode in self.answers else "*"
        answers = self.answers.get(name, [])
        if not answers:
            return None
        index = self.used.get(name, 0)
        self.used[name] = index + 1
        return answers[min(index, len(answers) - 1)]

    def take(self, query):
        pairs = []
        for part in query.split("&"):
            key, _, value = part.partition("=")
            pairs.append((key, value))
        opcode = pairs[0][1] if pairs else ""
        with self.lock:
            with open(self.record_path, "a", encoding="latin-1") as f:
                f.write("%s\t%s\n" % (query, "; ".join(check(pairs, self.access))))
            return self.next_answer(opcode) or self.approve(opcode, pairs)

    def approve(self, opcode, pairs):
        """The processor's own approval, with its transaction id and amounts."""
        values = {key: urllib.parse.unquote(value) for key, value in pairs}
        try:
            amount = Decimal(values.get("AMT") or "0")
        except ArithmeticError:
            amount = Decimal(0)
        account = values.get("ACT", "")
        change = {"ISS": amount, "MRET": amount, "JADJ": amount, "MULT": amount, "RED": -amount}.get(opcode, 0)
        if self.ledger is not None:
            before = self.ledger.get(account, Decimal(0))
            after = before + change
            self.ledger[account] = after
        else:
            after = self.balance
            before = after - change
        self.approved += 1
        line2 = "T%d|2712|%.2f|%.2f|||0|" % (self.approved, before, amount)
        lines = ["45|%.2f" % after, line2]
        if opcode in ("VOID", "TFER", "COMB"):
            lines.append("|||||||")
        return {"lines": lines}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body):
        data = body.encode("latin-1")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def flood(self, size):
        """A body of `size` bytes, or an endless one, until the client hangs up."""
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if size is not None:
            self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        chunk = b"45|" + b"9" * 65533
        sent = 0
        try:
            while size is None or sent < size:
                part = chunk if size is None else chunk[:size - sent]
                self.wfile.write(part)
                sent += len(part)
        except OSError:
            pass

    def do_GET(self):
        _, _, query = self.path.partition("?")
        answer = self.server.service.take(query)
        fail = answer.get("fail")
        if fail == "stall":
            time.sleep(answer.get("stall_seconds", 60))
            self.close_connection = True
            return
        if fail == "status":
            self.reply(answer.get("status", 500), "")
            return
        if fail in ("huge", "endless"):
            self.flood(answer.get("bytes") if fail == "huge" else None)
            return
        self.reply(200, "".join(line + "\r\n" for line in answer.get("lines", [])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--script")
    parser.add_argument("--access", default="HVN_TQARZ")
    args = parser.parse_args()
    script = {}
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            script = json.load(f)
    return tls_peer.serve(args.cert, args.key, args.port_file, Handler,
                          lambda port: Service(script, args.record, args.access))


if __name__ == "__main__":
    sys.exit(main())

"""The first processor's host: the host's side of the dial-up line protocol
behind the simulated modem, and of the IP link over TCP and TLS when run as
a program (see serve_tcp below).

When the call is up the host sends ENQ (or EOT, or nothing). A request comes
as STX, the message, ETX and the LRC (the exclusive or of the message and
ETX); an STX inside a frame starts the frame afresh. A good frame is
answered with ACK and then the answer frame, a bad one with NAK. The host
then waits for ACK, sends the answer again on NAK, and takes EOT as the end
of the call.

Options (all optional):

    "greeting"       "enq" (default), "eot" or "none"
    "answers"        {CODE: TEXT}: the answer to a request whose transaction
                     code is CODE: the six characters after "CM1", or for an
                     e-check body the kind after ":SPKT:" (letters and digits)
    "default"        the answer to any other request (default "")
    "queue"          [TEXT, ...]: the answers to the requests in the order
                     they come, over all the calls that share these options
                     (the modem's last call entry serves every later dial;
                     the last answer repeated); before "answers" and "default"
    "by_amount"      true: an answer of "queue" goes to the request whose
                     amount it carries, whichever comes first (two programs
                     or runs that reach the host in either order); a request
                     no untaken answer names takes the first untaken one
    "nak"            NAK the first n good request frames (default 0)
    "bad_lrc"        send the first n answer frames with a wrong LRC
    "silent"         true: take requests without ACK and never answer
                     ("silent", "cut" and "empty_first" may also be a list
                     of the request kinds they apply to, "purchase",
                     "preauth", "return", "force", "completion",
                     "adjustment", "void", "debit", "reversal", ...,
                     or "field:TEXT" for the requests one of whose
                     fields is TEXT, an amount in cents for example)
    "silent_first"   n: over the IP link, "silent" holds for the first n
                     requests it names only (counted over all the
                     connections); the later ones are answered
    "drop"           true: drop the call when a request has come
    "cut"            true: ACK the request, send the first half of the
                     answer frame (recorded as "reply" all the same: the
                     host has acted) and drop the call in the middle of it
    "slow"           seconds between the ACK and the answer
    "slow_first"     n: only the first n requests (counted over all the
                     calls that share these options) wait "slow"; the
                     later ones are answered at once
    "approve_at_reversal"  seconds: over the IP link, a request that waits
                     "slow" is answered the moment a reversal comes (on any
                     connection) instead, and the reversal itself that
                     many seconds after it came: an honest host that works
                     in order, slow, whose approval of a timed-out sale
                     crosses the sale's reversal
    "approve_after_reversal"  seconds: the other order: a request that
                     waits "slow" is answered that many seconds after the
                     host has answered a reversal (which it answers at
                     once), and not before
    "stale"          seconds: that long after the terminal took an answer
                     (its ACK), the host sends that answer once more
                     (recorded as "stale"), so that it waits on the held
                     line before the next request
    "twice"          true: send the answer once more after its ACK
    "repeat_first"   true (or a list of kinds, as for "silent"): before the
                     answer to a request, send the previous answer of the
                     call once more (recorded as "repeat"), as a host that
                     did not hear the ACK of it; the answer follows its ACK
    "same_second"    true: every answer carries the date and time of the
                     first one, as a fast host's answers within one second

    "approve"        true: answer every request that has no answer of its
                     own in "queue" or "answers" as the host does, each in
                     the layout of its kind (approval): card and debit
                     requests with the request's amount and the date and
                     time of now (never the same second twice), each
                     captured item with an item number of its own and the
                     batch total the host keeps (returns subtract, a void
                     takes its item out, an adjustment changes it, a
                     pre-authorisation is no item); a sale, a
                     pre-authorisation, a debit sale or a check whose
                     amount ends in an odd digit is declined ("051"), as
                     in training; the reviews and the balance with the
                     batch's totals (the balance closes the batch; the
                     review of an empty batch has no batch number); check
                     verifications, e-checks and partial reversals (issuer
                     code "e00") in their own layouts. Approval code
                     "approval" (default 123456), or with
                     "fresh_approvals" true a new code for each approval
                     (and each e-check authorisation number), as an
                     issuer gives them. Requests of no known
                     kind take "default". Without "answers", "default"
                     and "queue" the host answers so by itself; tests that
                     rely on a fixed answer give it as one of those.
    "decline"        a list as for "silent" (kinds, or "field:TEXT" such
                     as a keyed card's expiry date): with "approve", a sale, a
                     pre-authorisation or a debit sale it names is declined
                     ("051") whatever its amount, so that one amount can be
                     approved for one card and declined for another
    "decline_completions"  [n, ...]: with "approve", the n-th completion
                     or force the host gets (counted from 1 over the run,
                     the two kinds together) is declined
                     ("051"), whatever its amount
    "booked_void"    true: with "approve", the approval of a void gives the
                     item's amount as it was captured, not the amount the
                     void names: a partial reversal brings the item down in
                     the batch's totals but not the amount the host booked
    "state"          a file: the host keeps its open batch (its number, its
                     items, the next item number) and its counts there,
                     read before each request and written whole after it,
                     under a lock, so that the host started again on the
                     same file goes on where it stopped (a store's second
                     run on the same root meets no item number again), and
                     the IP side and the modem side given one file are one
                     host
    "restart_after"  n or [n, ...]: once the host has answered its n-th
                     captured item (counted over the run, every batch),
                     its running batch total starts again under the same
                     batch number, as after a restart or a fail-over: the
                     items before no longer count in the totals it gives
                     (the item numbers go on)

An answer text "@echo" stands for the request itself: the host sends back
what it received, as a modem echoing in command mode would.

Recorded (kind and detail, through the modem's record):

    message HEX      a good request frame's message
    bad-frame HEX    a request frame with a wrong LRC
    ack / nak        ACK or NAK from the terminal after an answer
    stale HEX        an answer sent once more by "stale" (the message only)
    eot              EOT from the terminal
    reply HEX        an answer frame sent (the message only)
"""
import contextlib
import fcntl
import json
import os
import re
import socket
import ssl
import struct
import sys
import threading
import time

from peer_gate import gate_opened_for

STX, ETX, EOT, ENQ, ACK, NAK = 0x02, 0x03, 0x04, 0x05, 0x06, 0x15


def lrc_of(message):
    lrc = ETX
    for byte in message:
        lrc ^= byte
    return lrc


ECHO = "@echo"


def echoed(answer, message):
    """The answer's bytes; the request itself for "@echo"."""
    return message if answer == ECHO else answer.encode("latin-1")


def transaction_code(message):
    text = message.decode("latin-1")
    at = text.find("CM1")
    if at >= 0:
        return text[at + 3:at + 9]
    match = re.search(r":SPKT:([A-Za-z0-9]*)", text)
    return match.group(1) if match else ""


FS = "\x1c"
TRACK_MARKS = ("=", "^")


def request_fields(message):
    """The fields of a request after its "*02" prefix, split at FS."""
    return message.decode("latin-1")[3:].split(FS)


# The kinds of request by their transaction code (the six characters after
# "CM1"): a partial reversal ends in "31" or "61"; a debit request has "0" as
# its third character where the card requests carry "3", "4" or "9"; a check
# verification "5" or "6"; the void begins with "A4", the batch and
# administrative requests with "A"; the card requests are told apart by their
# first two characters.
CARD_KINDS = {"00": "purchase", "17": "purchase", "20": "return", "18": "force", "15": "completion",
              "14": "preauth", "02": "adjustment"}
# What an item of each kind does to the batch total.
SIGNS = {"purchase": 1, "force": 1, "completion": 1, "debit": 1, "return": -1, "debit-return": -1}
ADMIN_KINDS = ("balance", "force-balance", "totals-review", "item-review", "clear-host")


def request_kind(code, fields):
    if len(code) != 6:
        return None
    if code[4:6] in ("31", "61"):
        return "reversal"
    if code.startswith("A4"):
        return "void"
    if code == "A10000":
        return "balance"
    if code == "A50001":
        return "force-balance"
    if code == "A60001":
        return "clear-host"
    if code in ("A20001", "A30001"):
        review = fields[7] if len(fields) > 7 else ""
        return "totals-review" if code == "A30001" and review.startswith("0BA0A") else "item-review"
    if code[2] == "0":
        return "debit-return" if code.startswith("20") else "debit"
    if code[2] in "56":
        return "check"
    return CARD_KINDS.get(code[:2])


def number(text):
    text = text.strip()
    return int(text) if text.lstrip("-").isdigit() else None


def signed(cents):
    """An amount as the host writes it: digits, a trailing "C" for a credit."""
    return "%dC" % -cents if cents < 0 else str(cents)


def batch_of(options):
    """The host's open batch, kept with the options every call shares."""
    batch = options.get("batch")
    if batch is None:
        batch = options["batch"] = {"no": 1, "items": [], "next": 1}
    return batch


def status(options, action="000"):
    """The date and time of now, never the same second for two answers
    (always the first answer's with "same_second"), and the action code."""
    if options.get("same_second"):
        now = options.setdefault("first_second", int(time.time()))
    else:
        now = max(int(time.time()), options.get("last_second", 0) + 1)
        options["last_second"] = now
    return time.strftime("%y%m%d%H%M%S", time.localtime(now)) + action


def admin_status(options, action="000"):
    """The status block of the batch and administrative answers: the action
    code first, then the date and time."""
    block = status(options, action)
    return block[-3:] + block[:-3]


def totals(batch):
    """The batch's count and total as the host counts them, and the four
    settlement pairs (a force and a completion count as sales)."""
    live = [item for item in batch["items"] if not item["voided"]]

    def pair(kinds):
        chosen = [item for item in live if item["kind"] in kinds]
        return len(chosen), sum(item["amount"] for item in chosen)

    return {
        "count": len(live),
        "amount": sum(SIGNS[item["kind"]] * item["amount"] for item in live),
        "settle": [pair(("purchase", "force", "completion")), pair(("return",)), pair(("debit",)),
                   pair(("debit-return",))],
    }


def card_amount(fields):
    """The amount of a card or debit request: after the track data (swiped) or
    the account and the expiry date (keyed)."""
    swiped = len(fields) > 4 and any(mark in fields[4] for mark in TRACK_MARKS)
    at = 5 if swiped else 6
    return number(fields[at]) if at < len(fields) else None


def declines(cents):
    """The host declines a sale, a pre-authorisation, a debit sale or a check
    whose amount ends in an odd digit, as the training rule does."""
    return cents % 2 == 1


@contextlib.contextmanager
def kept(options, keys):
    """With "state" naming a file, the options' values `keys` are the file's:
    read before the body runs and written whole (temporary name, rename)
    after it, under an exclusive lock of the file's own beside it."""
    path = options.get("state")
    if not path:
        yield
        return
    with open(path + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            with open(path, encoding="utf-8") as f:
                options.update({key: value for key, value in json.load(f).items() if key in keys})
        except FileNotFoundError:
            pass
        try:
            yield
        finally:
            tmp = path + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump({key: options[key] for key in keys if key in options}, f)
            os.replace(tmp, path)


# What the host keeps in its "state" file.
KEPT = ("batch", "captured", "approvals", "completions")


def approval(message, options):
    """The host's answer to a request in the layout of its kind, or None, the
    host's batch and counts kept in its "state" file when it has one."""
    with kept(options, KEPT):
        return approval_kept(message, options)


def approval_kept(message, options):
    """The host's answer to a request in the layout of its kind, or None for a
    request it does not know.

    Credit and debit answers carry the request's amount and the date and time
    of now; each captured item (sale, return, force, completion, debit) has an
    item number of its own and moves the batch total as the host counts it:
    returns subtract, a void takes its item out, an adjustment changes its
    amount, a pre-authorisation is no batch item. The reviews and the balance
    answer with the batch's totals; the balance closes the batch.
    """
    text = message.decode("latin-1")
    if ":SPKT:" in text:
        return echeck_answer(text, approval_code(options))
    fields = request_fields(message)
    if len(fields) < 4 or not fields[2].startswith("CM1"):
        return None
    kind = request_kind(fields[2][3:9], fields)
    if kind is None:
        return None
    batch = batch_of(options)
    code_text = approval_code(options)
    if kind in ADMIN_KINDS:
        return admin_answer(kind, batch, options)
    if kind == "check":
        cents = number(fields[7]) if len(fields) > 7 else None
        if cents is None:
            return None
        if declines(cents):
            return FS.join(["T1", "DECLINED", status(options, "051"), "", str(cents)])
        return FS.join(["T1", "APPROVED", status(options), code_text, str(cents)])
    if kind == "reversal":
        return reversal_answer(fields, batch, options)
    if kind in ("void", "adjustment"):
        return item_change_answer(kind, fields, batch, options, code_text)
    cents = card_amount(fields)
    if cents is None:
        return None
    if kind in ("completion", "force") and "decline_completions" in options:
        options["completions"] = options.get("completions", 0) + 1
        if options["completions"] in options["decline_completions"]:
            return FS.join(["L1", "DECLINED", "", "", "", status(options, "051"), "", "", str(cents)])
    if kind in ("purchase", "preauth", "debit") and (declines(cents) or fault_applies(options, "decline", message)):
        answer = ["L1", "DECLINED", "", "", "", status(options, "051")]
        return FS.join(answer + ([str(cents)] if kind == "debit" else ["", "", str(cents)]))
    if kind == "preauth":
        # Funds held outside the batch: no batch or item number.
        return FS.join(["L1", "AP", "", "", "", status(options), "Y", code_text, str(cents)])
    item = {"no": batch["next"], "kind": kind, "amount": cents, "booked": cents, "voided": False}
    batch["next"] += 1
    batch["items"].append(item)
    if kind in ("debit", "debit-return"):
        answer = FS.join(["L1", "AP", "%04d" % batch["no"], "%04d" % item["no"], signed(totals(batch)["amount"]),
                          status(options), signed(SIGNS[kind] * cents), "", "CH", "%06d" % item["no"],
                          "%010d" % item["no"]])
    else:
        answer = credit_answer(options, batch, item["no"], SIGNS[kind] * cents, code_text)
    restart_if_due(options, batch)
    return answer


def approval_code(options):
    """The approval code of the next answer: "approval", or with
    "fresh_approvals" one of its own for each answer."""
    if not options.get("fresh_approvals"):
        return str(options.get("approval", "123456"))
    options["approvals"] = options.get("approvals", 0) + 1
    return "%06d" % (700000 + options["approvals"])


def restart_if_due(options, batch):
    """After the captured item "restart_after" names, the host's running
    total starts again: the batch number stays, the items before drop out of
    its totals."""
    options["captured"] = options.get("captured", 0) + 1
    due = options.get("restart_after", [])
    if options["captured"] in (due if isinstance(due, list) else [due]):
        batch["items"] = []


def reversal_answer(fields, batch, options):
    """A partial reversal brings the completion of the original amount down
    to the new one; the issuer confirms it ("e00")."""
    new = number(fields[6]) if len(fields) > 6 else None
    original = number(fields[7]) if len(fields) > 7 else None
    if new is None:
        return None
    for item in reversed(batch["items"]):
        if not item["voided"] and item["kind"] in ("completion", "force") and item["amount"] == original:
            item["amount"] = new
            break
    return FS.join(["L1", "REVERSED", status(options), str(new), "" if original is None else str(original), "aAe00"])


def item_change_answer(kind, fields, batch, options, code_text):
    """A void takes its item out of the batch, an adjustment gives it the new
    amount; both answer with the item's number. An item the batch does not
    hold is declined."""
    at = 9 if kind == "void" else 10
    cents = number(fields[6]) if len(fields) > 6 else None
    item_no = number(fields[at]) if len(fields) > at else None
    found = [item for item in batch["items"] if item["no"] == item_no and not item["voided"]]
    if cents is None or not found:
        return FS.join(["L1", "NO SUCH ITEM", "", "", "", status(options, "014")])
    if kind == "void":
        found[0]["voided"] = True
        if options.get("booked_void"):
            cents = found[0].get("booked", found[0]["amount"])
        cents = SIGNS[found[0]["kind"]] * cents
    else:
        found[0]["amount"] = cents
        found[0]["booked"] = cents
    return credit_answer(options, batch, found[0]["no"], cents, code_text)


def credit_answer(options, batch, item_no, cents, code_text):
    return FS.join(["L1", "AP", "%04d" % batch["no"], "%04d" % (item_no % 10000), signed(totals(batch)["amount"]),
                    status(options), "Y", code_text, signed(cents), "", "aAb%010d" % item_no, "", "M"])


def admin_answer(kind, batch, options):
    figures = totals(batch)
    empty = figures["count"] == 0
    if kind == "clear-host":
        return FS.join(["L1", admin_status(options) + "CLEARED"])
    if kind == "item-review":
        return FS.join(["L1", admin_status(options) + "ITEM REVIEW", "" if empty else "%05d" % batch["no"],
                        str(figures["count"]), signed(figures["amount"]), ""])
    settle = []
    for count, amount in figures["settle"]:
        settle += [str(count), str(amount)]
    if kind == "totals-review":
        # An empty batch has no batch number.
        return FS.join(["L1", admin_status(options) + ("NO TRANSACTIONS" if empty else "TOTALS"),
                        "" if empty else "%05d" % batch["no"], str(figures["count"]), signed(figures["amount"])]
                       + settle)
    answer = FS.join(["L1", admin_status(options) + "BATCH ACCEPTED", "%04d" % batch["no"], str(figures["count"]),
                      signed(figures["amount"])] + settle + ["%06d" % batch["no"]])
    if kind == "balance":
        # The settled batch is closed; the next item opens a new one.
        batch["no"] += 1
        batch["items"] = []
        batch["next"] = 1
    return answer


ECHECK_HEADER = "TWL ECHECK 0001 "


def echeck_answer(text, number="123456"):
    """The e-check answer: a 16-character header and the answer text of the
    request's kind (the characters after ":SPKT:")."""
    body = text[text.find(":SPKT:") + 6:]
    if body.startswith("V:"):
        return ECHECK_HEADER + "VOID ACCEPTED"
    if body.startswith("L:"):
        return ECHECK_HEADER + "ACCEPTED"
    return ECHECK_HEADER + "AUTH NUM " + number


def fault_applies(options, name, message):
    """Whether the fault `name` applies to the request: true for every
    request, or a list of the kinds it applies to."""
    value = options.get(name, False)
    if not isinstance(value, list):
        return bool(value)
    fields = request_fields(message)
    if len(fields) < 3 or not fields[2].startswith("CM1"):
        return False
    if any("field:" + field in value for field in fields):
        return True
    return request_kind(fields[2][3:9], fields) in value


def slow_for_next(options):
    """The seconds the next request waits for its answer: "slow", for the
    first "slow_first" requests only when that is given."""
    slow = float(options.get("slow", 0))
    if "slow_first" not in options:
        return slow
    with drop_lock:
        taken = options.get("slow_taken", 0)
        options["slow_taken"] = taken + 1
    return slow if taken < int(options["slow_first"]) else 0


def approves(options):
    return bool(options.get("approve", not any(key in options for key in ("answers", "default", "queue"))))


def answer_to(message, options, code, build=approval):
    """The answer of "answers" for the code, else the host's approval (`build`), else "default"."""
    answers = options.get("answers", {})
    if code in answers:
        return answers[code]
    built = build(message, options) if approves(options) else None
    return built if built is not None else options.get("default", "")


class Host:
    def __init__(self, line, options):
        self.line = line
        self.greeting = options.get("greeting", "enq")
        self.naks_left = int(options.get("nak", 0))
        self.bad_lrc_left = int(options.get("bad_lrc", 0))
        self.drop = bool(options.get("drop", False))
        self.cut = False  # the answer being sent is cut
        self.twice = bool(options.get("twice", False))
        self.stale = options.get("stale")
        self.stale_at = None
        self.staled = False
        # The modem hands each of its calls the same options, which keep the
        # count of the queue's answers taken.
        self.options = options
        self.state = "idle"  # idle, frame, lrc, await-ack
        self.frame = b""
        self.lrc = 0
        self.answer = None  # the answer message being sent
        self.answer_at = None
        self.repeated = False
        self.previous = None  # the last answer of the call
        self.pending = None  # the answer that follows a repeat of the previous one

    def connected(self):
        if self.greeting == "enq":
            self.line.send(bytes([ENQ]))
        elif self.greeting == "eot":
            self.line.send(bytes([EOT]))

    def received(self, data):
        for byte in data:
            self.byte(byte)

    def byte(self, byte):
        if self.state == "frame":
            if byte == STX:
                self.frame, self.lrc = b"", 0
            else:
                self.lrc ^= byte
                if byte == ETX:
                    self.state = "lrc"
                else:
                    self.frame += bytes([byte])
            return
        if self.state == "lrc":
            self.state = "idle"
            self.request(byte == self.lrc)
            return
        if byte == STX:
            self.state, self.frame, self.lrc = "frame", b"", 0
        elif byte == EOT:
            self.line.record("eot")
            self.state = "idle"
        elif self.state == "await-ack" and byte == ACK:
            self.line.record("ack")
            self.state = "idle"
            if self.stale is not None and not self.staled and self.pending is None:
                self.staled = True
                self.stale_at = time.monotonic() + float(self.stale)
            if self.pending is not None:
                self.answer, self.pending = self.pending, None
                self.send_answer()
            elif self.twice and not self.repeated:
                self.repeated = True
                self.send_answer()
        elif self.state == "await-ack" and byte == NAK:
            self.line.record("nak")
            self.send_answer()

    def request(self, good):
        if not good:
            self.line.record("bad-frame", self.frame.hex())
            self.line.send(bytes([NAK]))
            return
        self.line.record("message", self.frame.hex())
        if self.naks_left > 0:
            self.naks_left -= 1
            self.line.send(bytes([NAK]))
            return
        if self.drop:
            self.line.drop()
            return
        if fault_applies(self.options, "silent", self.frame):
            return
        self.cut = fault_applies(self.options, "cut", self.frame)
        self.line.send(bytes([ACK]))
        self.answer = echoed(self.next_answer(), self.frame)
        self.repeated = False
        self.staled = False
        self.stale_at = None
        if fault_applies(self.options, "repeat_first", self.frame) and self.previous is not None:
            self.answer, self.pending, self.previous = self.previous, self.answer, self.answer
        else:
            self.previous = self.answer
        self.answer_at = time.monotonic() + slow_for_next(self.options)

    def next_answer(self):
        queued = take_queued(self.options, self.frame)
        if queued is not None:
            return queued
        return answer_to(self.frame, self.options, self.transaction_code(self.frame), self.approval)

    def approval(self, message, options):
        """The approval this host builds for a request (None: the request's kind has none)."""
        return approval(message, options)

    def transaction_code(self, message):
        return transaction_code(message)

    def send_answer(self):
        if self.cut:
            self.line.record("reply", self.answer.hex())
            self.line.send(bytes([STX]) + self.answer[:len(self.answer) // 2])
            self.line.drop()
            return
        lrc = lrc_of(self.answer)
        if self.bad_lrc_left > 0:
            self.bad_lrc_left -= 1
            lrc ^= 0xFF
        self.line.record("repeat" if self.pending is not None else "reply", self.answer.hex())
        self.line.send(bytes([STX]) + self.answer + bytes([ETX, lrc]))
        self.state = "await-ack"

    def tick(self):
        if self.answer_at is not None and time.monotonic() >= self.answer_at:
            self.answer_at = None
            self.send_answer()
        if self.stale_at is not None and time.monotonic() >= self.stale_at:
            self.stale_at = None
            self.line.record("stale", self.answer.hex())
            self.line.send(bytes([STX]) + self.answer + bytes([ETX, lrc_of(self.answer)]))
            self.state = "await-ack"

    def ended(self):
        pass


# The IP side:
#
#     tarnwell_host.py SCRIPT RECORD PORTFILE
#
# listens on a loopback port of its own choosing, or on the script's "port"
# (a host that was down comes back where its clients look for it), and
# writes the port number into PORTFILE. Each message comes and goes as a 2-byte big-endian length and
# the bytes. SCRIPT is a JSON object with the options above that apply to a
# connection ("answers", "default", "queue", "approve", "approval", "fresh_approvals", "decline", "silent",
# "silent_first", "slow", "gate" (a file's path: the file holds how many
# requests, counted over all connections in the order they came, the host
# may answer; a later one waits until the file lets it through, "slow" then
# its bound),
# "slow_first", "approve_at_reversal", "approve_after_reversal", "twice", "repeat_first", "same_second", "stale",
# "state"), "late"
# (seconds before the second answer of "twice", which then
# comes after the next request has gone out), "empty_first" (true: an empty
# message, length 0, goes before each answer; "empty_frames" a count of
# them before every answer), "cut" (true: the answer's
# length and the first half of its bytes go, recorded as "reply", and the
# connection is closed, "cut"), "drop" as
# true or a count (the connection is closed at the first request, or at each
# of the first n requests, of all connections together) and
#
#     "tls"   "host" (default): TLS with the test CA's host certificate;
#             "unknown-host": TLS with a certificate of a CA nobody trusts;
#             "none": plain TCP
#
#     "idle_close"  seconds: after each answer the host (a gateway) waits
#             that long and then closes the idle connection
#
# RECORD gets one line per event (kind TAB detail): "connect", "message HEX",
# "reply HEX", "dropped" (the host closed the connection after a request),
# "idle-closed" (it closed the idle connection), "closed" (the other side
# closed it) and "handshake-failed".


class Record:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="ascii")

    def __call__(self, kind, detail=""):
        with self.lock:
            self.file.write("%s\t%s\n" % (kind, detail))
            self.file.flush()


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        part = conn.recv(n - len(data))
        if not part:
            return None
        data += part
    return data


drop_lock = threading.Lock()


def take_drop(script):
    with drop_lock:
        left = int(script.get("drop", 0))
        if left > 0:
            script["drop"] = left - 1
        return left > 0


def take_silent(script):
    """Whether a request "silent" names goes unanswered: always, or among
    the first "silent_first" of them."""
    if "silent_first" not in script:
        return True
    with drop_lock:
        taken = script.get("silent_taken", 0)
        script["silent_taken"] = taken + 1
    return taken < int(script["silent_first"])


def answer_amount(answer):
    """The amount in cents an answer of "queue" carries, read by its layout
    (a card's, a debit's or a check's answer), or None."""
    parts = answer.split(FS)
    if parts[0] == "T1" and len(parts) > 4:
        return number(parts[4])
    if parts[0] != "L1" or len(parts) < 7 or parts[1] == "REVERSAL":
        return None
    # A debit answer carries a signed amount and its reference after it.
    at = 6 if len(parts) > 8 and parts[8] == "CH" else 8
    return number(parts[at].rstrip("C")) if at < len(parts) else None


def request_amount(message):
    """The amount in cents of a card, debit or check request, or None."""
    fields = request_fields(message)
    if len(fields) < 4 or not fields[2].startswith("CM1"):
        return None
    kind = request_kind(fields[2][3:9], fields)
    if kind == "check":
        return number(fields[7]) if len(fields) > 7 else None
    if kind in CARD_KINDS.values() or kind in ("debit", "debit-return"):
        return card_amount(fields)
    return None


def take_queued(script, message):
    """The next answer of the script's "queue" over all connections, or None:
    in the order queued, or with "by_amount" the first untaken one that
    carries the request's amount (the last one once all are taken)."""
    with drop_lock:
        queue = script.get("queue", [])
        if not queue:
            return None
        if not script.get("by_amount"):
            taken = script.get("taken", 0)
            script["taken"] = taken + 1
            return queue[min(taken, len(queue) - 1)]
        taken = script.setdefault("taken_answers", [])
        left = [i for i in range(len(queue)) if i not in taken]
        if not left:
            return queue[-1]
        wanted = request_amount(message)
        named = [i for i in left if wanted is not None and answer_amount(queue[i]) == wanted]
        chosen = (named or left)[0]
        taken.append(chosen)
        return queue[chosen]


reversal_came = threading.Condition(drop_lock)


def is_reversal(message):
    return fault_applies({"kinds": ["reversal"]}, "kinds", message)


def count_reversal(script, counter):
    with reversal_came:
        script[counter] = script.get(counter, 0) + 1
        reversal_came.notify_all()


def wait_slow(script, message, seconds):
    """Waits the "slow" seconds of a request; with "gate" only until the
    gate's file lets it through (the test opens it once it has done what it
    must do while the host holds the call); with "approve_at_reversal" only
    until a reversal comes, and a reversal that long after it came; with
    "approve_after_reversal" until a reversal was answered and that long
    after it, a reversal not at all."""
    if "gate" in script:
        with drop_lock:
            script["gated"] = script.get("gated", 0) + 1
            number = script["gated"]
        deadline = time.monotonic() + seconds
        while gate_opened_for(script["gate"]) < number and time.monotonic() < deadline:
            time.sleep(0.05)
        return
    after = "approve_after_reversal" in script
    if "approve_at_reversal" not in script and not after:
        time.sleep(seconds)
        return
    if is_reversal(message):
        count_reversal(script, "reversals_came")
        time.sleep(float(script.get("approve_at_reversal", 0)))
        return
    counter = "reversals_answered" if after else "reversals_came"
    with reversal_came:
        seen = script.get(counter, 0)
        came = reversal_came.wait_for(lambda: script.get(counter, 0) > seen, timeout=seconds)
    if came and after:
        time.sleep(float(script["approve_after_reversal"]))


def serve_connection(conn, script, record):
    record("connect")
    previous = None  # the last answer on this connection
    while True:
        head = read_exactly(conn, 2)
        message = read_exactly(conn, struct.unpack(">H", head)[0]) if head else None
        if message is None:
            record("closed")
            return
        record("message", message.hex())
        if take_drop(script):
            record("dropped")
            return
        if fault_applies(script, "silent", message) and take_silent(script):
            continue
        wait_slow(script, message, slow_for_next(script))
        answer = take_queued(script, message)
        if not answer:
            with drop_lock:
                answer = answer_to(message, script, transaction_code(message))
        answer = echoed(answer, message)
        empties = int(script.get("empty_frames", 1 if fault_applies(script, "empty_first", message) else 0))
        for _ in range(empties):
            record("empty")
            conn.sendall(struct.pack(">H", 0))
        if fault_applies(script, "repeat_first", message) and previous is not None:
            record("repeat", previous.hex())
            conn.sendall(struct.pack(">H", len(previous)) + previous)
        previous = answer
        if fault_applies(script, "cut", message):
            record("reply", answer.hex())
            conn.sendall(struct.pack(">H", len(answer)) + answer[:len(answer) // 2])
            record("cut")
            return
        for copy in range(2 if script.get("twice") else 1):
            if copy:
                time.sleep(float(script.get("late", 0)))
            record("reply", answer.hex())
            conn.sendall(struct.pack(">H", len(answer)) + answer)
        if "approve_after_reversal" in script and is_reversal(message):
            count_reversal(script, "reversals_answered")
        if "stale" in script:
            time.sleep(float(script["stale"]))
            record("stale", answer.hex())
            conn.sendall(struct.pack(">H", len(answer)) + answer)
        if "idle_close" in script:
            time.sleep(float(script["idle_close"]))
            record("idle-closed")
            return


def serve_tcp(script, record, port_file):
    certificate = script.get("tls", "host")
    context = None
    if certificate != "none":
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tls")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(os.path.join(folder, certificate + ".pem"),
                                os.path.join(folder, certificate + ".key"))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", int(script.get("port", 0))))
    listener.listen(8)
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % listener.getsockname()[1])
    os.replace(tmp, port_file)

    def serve(conn):
        try:
            if context is not None:
                try:
                    conn = context.wrap_socket(conn, server_side=True)
                except (ssl.SSLError, OSError):
                    record("handshake-failed")
                    return
            serve_connection(conn, script, record)
        except OSError:
            record("closed")
        finally:
            conn.close()

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: tarnwell_host.py SCRIPT RECORD PORTFILE\n")
        return 2
    with open(argv[1], encoding="utf-8") as f:
        script = json.load(f)
    serve_tcp(script, Record(argv[2]), argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

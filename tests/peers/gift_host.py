"""The gift-card host behind the simulated modem: the first processor's
host's line protocol (tarnwell_host.py: ENQ, EOT or nothing on connect, the
frame check with ACK or NAK, waiting for ACK, EOT ends the call) with the
gift-card host's answers: a request is answered by the script's text for its
transaction code, the four characters after the length, the header kind and "FZ" (counted from 0, positions 14 to 17).

Options and records are tarnwell_host.py's ("answers" keyed by the
four-character code); its faults serve here too: "bad_lrc" n answers with a
wrong LRC, "nak" a NAK storm, "silent", "slow", "drop", an answer of
over 500 bytes given as the script's text, and the answer sent once more
after the terminal's ACK ("twice" at once; "stale" seconds later, so that it
waits on the held line for the terminal's next request).

Its own approval ("approve", or no "answers", "default" and "queue") mirrors
the stored-value request as the host does: response code "0045" (or
"response"), the date and time of now, the request's register, batch and
account, and a result group with its own host transaction id, the balance
"balance" (default "1597+") and the request's purchase amount. A batch
close-out is approved with its totals' amount "0+". With "ledger": true each
card keeps its own balance in cents, which issuances, activations and
returns raise and redemptions lower (a redemption beyond it is answered
"0041", amount out of limit); the balance inquiry answers it and a batch
close-out answers the sum of all cards. With "state" naming a file the
host keeps its count of approvals and the cards' balances there, as the
first processor's host keeps its batch (tarnwell_host.py). The loyalty kinds (codes 02..) are
approved in their own layout: the request's register, batch, reference and
account echoed, the amount group's purchase amount as the amount.

With "repeat_first" the host sends its previous answer once more before each
request's own (recorded as "repeat"), as a host that did not hear the ACK of
it; the previous answer is kept with the options over all calls (a call after
a dropped line begins with it too), and "previous" gives the one it holds
before the first request (an answer of another store's day, say).

With "mirror": true an answer of "answers", "queue" or "default" is sent as
the host answers the request: its register, batch and reference numbers,
account and purchase amount are the request's own, as the host echoes them.
"""
import importlib.util
import os
import time

_spec = importlib.util.spec_from_file_location(
    "tarnwell_host", os.path.join(os.path.dirname(os.path.abspath(__file__)), "tarnwell_host.py"))
tarnwell_host = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(tarnwell_host)

CODE_AT, CODE_WIDTH = 14, 4
FS = "\x1c"
# Fields of a request split at FS: the code and client id, then the register
# header (store, register, date and batch, batch reference, sales person,
# reconciliation id and amount), then the status blanks and indicator with the
# account, the registration data and the purchase amount.
CODE_FIELD, DATE_FIELD, RECONCILIATION_AMOUNT, ACCOUNT_FIELD, AMOUNT_FIELD = 2, 5, 9, 10, 12
STATUS_WIDTH, INDICATOR = 9, "0000"
BATCH_CLOSE_OUT = "0110"
ADDS = ("0101", "0102", "0106")
REDEMPTION = "0103"


def signed(cents):
    """Cents as the host writes an amount: digits and a sign position."""
    return "%d%s" % (abs(cents), "-" if cents < 0 else "+")


def ledger_balance(options, code, account, amount):
    """The card's balance after the request, and the response code of a refusal."""
    ledger = options.setdefault("cards", {})
    balance = ledger.get(account, 0)
    cents = int(amount) if amount.isdigit() else 0
    if code in ADDS:
        balance += cents
    elif code == REDEMPTION:
        if cents > balance:
            return signed(balance), "0041"
        balance -= cents
    ledger[account] = balance
    return signed(balance), None


LOYALTY, LOYALTY_CLOSE, LOYALTY_VOID, LOYALTY_ADJUSTMENT = "02", "0210", "0205", "0211"
# The loyalty kinds whose request sends the Amount Transaction Group.
LOYALTY_AMOUNTS = ("0201", "0202", "0203", "0205", "0206", "0211")


def loyalty_answer(code, fields, number, options):
    """The body of a loyalty answer after its Register Header: the account
    header echoed, the amount group's fields, the result group (host
    transaction id, balance, previous balance, the request's purchase amount,
    two more fields), the fields the layout passes after it and place-holders
    of absent groups; a batch close's result group follows its indicator."""
    balance = str(options.get("balance", "1597+"))
    if code == LOYALTY_CLOSE:
        return [" " * STATUS_WIDTH + INDICATOR + "H%d" % number, balance, "0", "0", "X", "F6", ""]
    status = 3 if code == LOYALTY_VOID else 4
    body = [" " * STATUS_WIDTH + INDICATOR + fields[ACCOUNT_FIELD][STATUS_WIDTH + len(INDICATOR):]]
    amount = "0"
    if code in LOYALTY_AMOUNTS and len(fields) > AMOUNT_FIELD + 2:
        body += ["    " + fields[ACCOUNT_FIELD + 1][4:], fields[AMOUNT_FIELD], fields[AMOUNT_FIELD + 1],
                 fields[AMOUNT_FIELD + 2]]
        amount = fields[AMOUNT_FIELD] or "0"
    body += [" " * status + "H%d" % number, balance, "0", amount, "X", "F6"]
    passed = 9 if code == LOYALTY_VOID else 7 if code == LOYALTY_ADJUSTMENT else 6
    return body + [""] * passed + ["00000"]


def approval(message, options):
    with tarnwell_host.kept(options, ("approved", "cards")):
        return approval_kept(message, options)


def approval_kept(message, options):
    fields = message.decode("latin-1").split(FS)
    code = message[CODE_AT:CODE_AT + CODE_WIDTH].decode("latin-1")
    loyalty = code.startswith(LOYALTY)
    closing = code in (BATCH_CLOSE_OUT, LOYALTY_CLOSE)
    if len(fields) <= (RECONCILIATION_AMOUNT if closing else ACCOUNT_FIELD if loyalty else AMOUNT_FIELD):
        return None
    number = options.get("approved", 0) + 1
    options["approved"] = number
    head = fields[:RECONCILIATION_AMOUNT + 1]
    head[CODE_FIELD] = code + str(options.get("response", "0045")) + head[CODE_FIELD][2 * CODE_WIDTH:]
    # The date and time of now before the request's batch number.
    head[DATE_FIELD] = time.strftime("%Y%m%d%H%M%S") + head[DATE_FIELD][14:]
    balance = str(options.get("balance", "1597+"))
    if loyalty:
        body = loyalty_answer(code, fields, number, options)
    elif closing:
        if options.get("ledger"):
            balance = signed(sum(options.get("cards", {}).values()))
        body = [" " * STATUS_WIDTH + INDICATOR + "H%d" % number, balance, "0+", "0+", "F5", "F6", ""]
    else:
        account = fields[ACCOUNT_FIELD][STATUS_WIDTH + len(INDICATOR):]
        amount = fields[AMOUNT_FIELD] or "0"
        if options.get("ledger"):
            balance, refused = ledger_balance(options, code, account, amount)
            if refused:
                head[CODE_FIELD] = code + refused + head[CODE_FIELD][2 * CODE_WIDTH:]
        body = [" " * STATUS_WIDTH + INDICATOR + account, fields[AMOUNT_FIELD - 1], fields[AMOUNT_FIELD],
                " " * 6 + "H%d" % number, balance, "0+", amount + "+", "F5", "F6",
                # The field an adjustment's answer always passes, and place-holders of absent groups.
                "F7", "00000"]
    text = FS.join(head[1:] + body)
    # The length counts the whole message, its own four digits included.
    kind = head[0][4:]
    return "%04d" % (4 + len(kind) + 1 + len(text)) + kind + FS + text


REGISTER_FIELD, REFERENCE_FIELD, DATE_WIDTH = 4, 6, 14


def mirrored(answer, message):
    """The answer with the fields the host echoes taken from the request."""
    sent = message.decode("latin-1").split(FS)
    fields = answer.split(FS)
    code = message[CODE_AT:CODE_AT + CODE_WIDTH].decode("latin-1")
    if len(fields) <= REFERENCE_FIELD or len(sent) <= REFERENCE_FIELD:
        return answer
    fields[REGISTER_FIELD] = sent[REGISTER_FIELD]
    fields[DATE_FIELD] = fields[DATE_FIELD][:DATE_WIDTH] + sent[DATE_FIELD][DATE_WIDTH:]
    fields[REFERENCE_FIELD] = sent[REFERENCE_FIELD]
    if code in (BATCH_CLOSE_OUT, LOYALTY_CLOSE) or len(fields) <= ACCOUNT_FIELD or len(sent) <= ACCOUNT_FIELD:
        return FS.join(fields)
    at = STATUS_WIDTH + len(INDICATOR)
    fields[ACCOUNT_FIELD] = fields[ACCOUNT_FIELD][:at] + sent[ACCOUNT_FIELD][at:]
    amounts = not code.startswith(LOYALTY) or code in LOYALTY_AMOUNTS
    if amounts and len(fields) > AMOUNT_FIELD and len(sent) > AMOUNT_FIELD:
        fields[AMOUNT_FIELD] = sent[AMOUNT_FIELD]
    return FS.join(fields)


class Host(tarnwell_host.Host):
    def __init__(self, line, options):
        super().__init__(line, options)
        # The previous answer, over all calls.
        previous = options.get("last_answer", options.get("previous"))
        self.previous = None if previous is None else tarnwell_host.echoed(previous, b"")

    def request(self, good):
        super().request(good)
        if self.previous is not None:
            self.options["last_answer"] = self.previous.decode("latin-1")

    def next_answer(self):
        answer = super().next_answer()
        if self.options.get("mirror") and answer and answer != tarnwell_host.ECHO:
            return mirrored(answer, self.frame)
        return answer

    def transaction_code(self, message):
        return message[CODE_AT:CODE_AT + CODE_WIDTH].decode("latin-1")

    def approval(self, message, options):
        return approval(message, options)

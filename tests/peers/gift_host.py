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
close-out answers the sum of all cards.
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


def approval(message, options):
    fields = message.decode("latin-1").split(FS)
    code = message[CODE_AT:CODE_AT + CODE_WIDTH].decode("latin-1")
    closing = code == BATCH_CLOSE_OUT
    if len(fields) <= (RECONCILIATION_AMOUNT if closing else AMOUNT_FIELD):
        return None
    number = options.get("approved", 0) + 1
    options["approved"] = number
    head = fields[:RECONCILIATION_AMOUNT + 1]
    head[CODE_FIELD] = code + str(options.get("response", "0045")) + head[CODE_FIELD][2 * CODE_WIDTH:]
    # The date and time of now before the request's batch number.
    head[DATE_FIELD] = time.strftime("%Y%m%d%H%M%S") + head[DATE_FIELD][14:]
    balance = str(options.get("balance", "1597+"))
    if closing:
        if options.get("ledger"):
            balance = signed(sum(options.get("cards", {}).values()))
        body = [" " * STATUS_WIDTH + INDICATOR + "H%d" % number, balance, "0+", "0+"]
    else:
        account = fields[ACCOUNT_FIELD][STATUS_WIDTH + len(INDICATOR):]
        amount = fields[AMOUNT_FIELD] or "0"
        if options.get("ledger"):
            balance, refused = ledger_balance(options, code, account, amount)
            if refused:
                head[CODE_FIELD] = code + refused + head[CODE_FIELD][2 * CODE_WIDTH:]
        body = [" " * STATUS_WIDTH + INDICATOR + account, fields[AMOUNT_FIELD - 1], fields[AMOUNT_FIELD],
                " " * 6 + "H%d" % number, balance, "0+", amount + "+"]
    text = FS.join(head[1:] + body + ["F5", "F6", ""])
    # The length counts the whole message, its own four digits included.
    kind = head[0][4:]
    return "%04d" % (4 + len(kind) + 1 + len(text)) + kind + FS + text


class Host(tarnwell_host.Host):
    def transaction_code(self, message):
        return message[CODE_AT:CODE_AT + CODE_WIDTH].decode("latin-1")

    def approval(self, message, options):
        return approval(message, options)

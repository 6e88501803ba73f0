"""The gift-card host behind the simulated modem: the first processor's
host's line protocol (tarnwell_host.py: ENQ, EOT or nothing on connect, the
frame check with ACK or NAK, waiting for ACK, EOT ends the call) with the
gift-card host's answers: a request is answered by the script's text for its
transaction code, the four characters after the length, the header kind and "FZ" (counted from 0, positions 14 to 17).

Options and records are tarnwell_host.py's ("answers" keyed by the
four-character code); its faults serve here too: "bad_lrc" n answers with a
wrong LRC, "nak" a NAK storm, "silent", "slow", "drop", and an answer of
over 500 bytes given as the script's text.
"""
import importlib.util
import os

_spec = importlib.util.spec_from_file_location(
    "tarnwell_host", os.path.join(os.path.dirname(os.path.abspath(__file__)), "tarnwell_host.py"))
tarnwell_host = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(tarnwell_host)

CODE_AT, CODE_WIDTH = 14, 4


class Host(tarnwell_host.Host):
    def transaction_code(self, message):
        return message[CODE_AT:CODE_AT + CODE_WIDTH].decode("latin-1")

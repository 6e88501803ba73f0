"""The first processor's host behind the simulated modem: the host's side of
the dial-up line protocol.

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
    "nak"            NAK the first n good request frames (default 0)
    "bad_lrc"        send the first n answer frames with a wrong LRC
    "silent"         true: take requests without ACK and never answer
    "drop"           true: drop the call when a request has come
    "slow"           seconds between the ACK and the answer
    "twice"          true: send the answer once more after its ACK

Recorded (kind and detail, through the modem's record):

    message HEX      a good request frame's message
    bad-frame HEX    a request frame with a wrong LRC
    ack / nak        ACK or NAK from the terminal after an answer
    eot              EOT from the terminal
    reply HEX        an answer frame sent (the message only)
"""
import re
import time

STX, ETX, EOT, ENQ, ACK, NAK = 0x02, 0x03, 0x04, 0x05, 0x06, 0x15


def lrc_of(message):
    lrc = ETX
    for byte in message:
        lrc ^= byte
    return lrc


def transaction_code(message):
    text = message.decode("latin-1")
    at = text.find("CM1")
    if at >= 0:
        return text[at + 3:at + 9]
    match = re.search(r":SPKT:([A-Za-z0-9]*)", text)
    return match.group(1) if match else ""


class Host:
    def __init__(self, line, options):
        self.line = line
        self.greeting = options.get("greeting", "enq")
        self.answers = options.get("answers", {})
        self.default = options.get("default", "")
        self.naks_left = int(options.get("nak", 0))
        self.bad_lrc_left = int(options.get("bad_lrc", 0))
        self.silent = bool(options.get("silent", False))
        self.drop = bool(options.get("drop", False))
        self.slow = float(options.get("slow", 0))
        self.twice = bool(options.get("twice", False))
        self.state = "idle"  # idle, frame, lrc, await-ack
        self.frame = b""
        self.lrc = 0
        self.answer = None  # the answer message being sent
        self.answer_at = None
        self.repeated = False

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
            if self.twice and not self.repeated:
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
        if self.silent:
            return
        self.line.send(bytes([ACK]))
        code = self.transaction_code(self.frame)
        self.answer = self.answers.get(code, self.default).encode("latin-1")
        self.repeated = False
        self.answer_at = time.monotonic() + self.slow

    def transaction_code(self, message):
        return transaction_code(message)

    def send_answer(self):
        lrc = lrc_of(self.answer)
        if self.bad_lrc_left > 0:
            self.bad_lrc_left -= 1
            lrc ^= 0xFF
        self.line.record("reply", self.answer.hex())
        self.line.send(bytes([STX]) + self.answer + bytes([ETX, lrc]))
        self.state = "await-ack"

    def tick(self):
        if self.answer_at is not None and time.monotonic() >= self.answer_at:
            self.answer_at = None
            self.send_answer()

    def ended(self):
        pass

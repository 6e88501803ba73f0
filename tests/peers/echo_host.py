"""A host of the simulated modem that sends back every byte it gets.

Options: "greeting", bytes in hexadecimal sent as soon as the call is up.
"""


class Host:
    def __init__(self, line, options):
        self.line = line
        self.greeting = bytes.fromhex(options.get("greeting", ""))

    def connected(self):
        if self.greeting:
            self.line.send(self.greeting)

    def received(self, data):
        self.line.send(data)

    def tick(self):
        pass

    def ended(self):
        pass

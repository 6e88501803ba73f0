#!/usr/bin/env python3
"""The simulated update web server: the other side of QVUpgrade's downloads.

    update_server.py --cert host.pem --key host.key --port-file F
                     --record R --folder D [--script S.json]

It listens over HTTPS (the peers' test certificates, TLS 1.2 or newer; give
the unknown CA's host certificate to be refused) on a free loopback port and
writes the port into the port file once it is ready. Only GETs below
"/qvupdate/" are served: the name after it, percent-decoded, is looked up in
the test's folder D (where the test puts the definition file
"QVUpgradeInfo.upd" of its variant), then in update/ beside this script (the
signed update files); a name found in neither, or one with a "/", gets 404.

The record file gets one line per request, written before it is answered:
the path as sent.

The script (JSON, all keys optional), per file name:
    {"no_length": ["QVUpdate613.bin"],       sent without Content-Length
     "slow": {"QVUpdate613.bin": {"piece": 200, "pause": 0.05}},
                                             sent in pieces, a pause after each
     "missing": ["QVUpdate613.bin.sig"],     answered 404 although present
     "endless": ["QVUpdate613.bin"]}         sent without Content-Length and
                                             without end, until the client stops
"""

import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

import tls_peer

PREFIX = "/qvupdate/"
FIXED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "update")


class Service:
    def __init__(self, folder, record, script):
        self.folder = folder
        self.record = record
        self.script = script
        self.lock = threading.Lock()

    def note(self, path):
        with self.lock:
            with open(self.record, "a") as f:
                f.write(path + "\n")

    def find(self, name):
        if not name or "/" in name or name in (".", "..") or name in self.script.get("missing", []):
            return None
        for folder in (self.folder, FIXED):
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                return path
        return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        service = self.server.service
        service.note(self.path)
        path = None
        if self.path.startswith(PREFIX):
            path = service.find(urllib.parse.unquote(self.path[len(PREFIX):]))
        if path is None:
            body = b"not found"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        name = os.path.basename(path)
        if name in service.script.get("endless", []):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.close_connection = True
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"\0" * 65536)
            except OSError:
                return  # the client stopped the transfer
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if name in service.script.get("no_length", []):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        slow = service.script.get("slow", {}).get(name)
        try:
            if slow:
                piece = int(slow.get("piece", 100))
                for at in range(0, len(data), piece):
                    self.wfile.write(data[at:at + piece])
                    self.wfile.flush()
                    time.sleep(float(slow.get("pause", 0.05)))
            else:
                self.wfile.write(data)
        except OSError:
            pass  # the client stopped the transfer


def main():
    args, script = tls_peer.arguments("--folder")
    return tls_peer.serve(args.cert, args.key, args.port_file, Handler,
                          lambda port: Service(args.folder, args.record, script))


if __name__ == "__main__":
    sys.exit(main())

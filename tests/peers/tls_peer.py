"""The HTTPS side shared by the simulated web peers: a threading HTTP server
on a free loopback port behind TLS 1.2 or newer, which writes its port into a
port file once it is ready."""

import argparse
import json
import os
import ssl
from http.server import ThreadingHTTPServer


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context, handler, port=0):
        super().__init__(("127.0.0.1", port), handler)
        self.context = context

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, so a client that
        # stalls or refuses the certificate holds up nobody else.
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(tls, client_address)
        finally:
            tls.close()


def serve(cert, key, port_file, handler, make_service, port=0):
    """Serves until interrupted (on `port`, a free one when 0); make_service(port)
    gives server.service."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    server = TlsServer(context, handler, port)
    server.service = make_service(server.server_address[1])
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(tmp, port_file)
    try:
        server.serve_forever(poll_interval=0.05)
    except KeyboardInterrupt:
        pass
    return 0


def arguments(*extra):
    """The command line every HTTPS peer takes (--cert, --key, --port-file,
    --record, --script) plus the required options named in extra; gives the
    arguments and the script read from its JSON file ({} without one)."""
    parser = argparse.ArgumentParser()
    for name in ("--cert", "--key", "--port-file", "--record") + extra:
        parser.add_argument(name, required=True)
    parser.add_argument("--script")
    args = parser.parse_args()
    script = {}
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            script = json.load(f)
    return args, script

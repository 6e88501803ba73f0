#!/bin/sh
# Runs the processing server on the embedded default installation: prepares a
# system root with one merchant when it has no installation yet, registers the
# local servers KdrCom and FennickCom, starts the key
# service and then QorlnSrv in training mode (no processor is contacted).
# With --sim it runs in a root of its own, not in training mode, with the
# first processor as the credit-card processor: it starts the simulated modem
# (tests/peers/simulated_modem.py) whose calls to the host's number reach the
# first processor's simulated host (tests/peers/tarnwell_host.py, answering
# every request as the host does), and the installation dials it over that
# modem line; the
# gift-card host (tests/peers/gift_host.py) answers on a number of its own, and
# FennickCom dials it over the same line as the gift-card processor.
# With --sim --gift-web the gift-card processor is reached over HTTPS first:
# it also starts the simulated query interface (tests/peers/gift_web_host.py,
# with the peers' test certificates, approving every request) on a free
# loopback port, and the gift host behind the modem becomes the back-up.
# With --sim --ip the first processor is reached over its IP link with TLS
# first, the modem its back-up: it also starts the first processor's host on
# its IP side (tests/peers/tarnwell_host.py, with the peers' test
# certificates, approving as above) on a free loopback port, and the
# installation trusts the peers' test CA for it.
# With --sim-efsnet EFSNet is the credit-card processor instead: it starts the
# simulated EFSNet service (tests/peers/efsnet_service.py, with the peers'
# test certificates) on a free loopback port, and the installation's
# "Concord.ini" names that service and trusts the test CA; the service is the
# gift-card processor as well.
# Ctrl-C ends the server the orderly way and stops the key service (and the
# simulated peer).
#
#   scripts/run-default-server.sh [--sim [--gift-web] [--ip] | --sim-efsnet] [BUILD_DIR]
set -eu

SIM=
case "${1:-}" in
  --sim) SIM=first; shift ;;
  --sim-efsnet) SIM=efsnet; shift ;;
esac
GIFT_WEB=
IP_LINK=
while [ "$SIM" = first ]; do
  case "${1:-}" in
    --gift-web) GIFT_WEB=yes; shift ;;
    --ip) IP_LINK=yes; shift ;;
    *) break ;;
  esac
done
BUILD_DIR=${1:-build}
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
if [ "$SIM" = first ]; then
  : "${QUORLEN_ROOT:=$BUILD_DIR/sim-root}"
elif [ "$SIM" = efsnet ]; then
  : "${QUORLEN_ROOT:=$BUILD_DIR/sim-efsnet-root}"
else
  : "${QUORLEN_ROOT:=$BUILD_DIR/demo-root}"
fi
: "${QUORLEN_IPPORT:=2626}"
export QUORLEN_ROOT
mkdir -p "$QUORLEN_ROOT"
# The port is the new root's only: a root that holds an installation keeps
# the one its owner set (the registry holds the installation folder).
PORT_ARGS=
if [ ! -e "$QUORLEN_ROOT/registry" ]; then PORT_ARGS="--port $QUORLEN_IPPORT"; fi

# The programs from the build tree's program folder, laid out as the
# installation's, where they find each other; the defaults tool is the
# build's own.
PROGRAM_DIR=$BUILD_DIR/lib/quorlen
DEFAULTS=$BUILD_DIR/server/shell/QorlnSrvDefaults
KEY_SERVICE=$PROGRAM_DIR/VURazodiru

KEY_PID=
SERVICE_PID=
TLS_PEER_PID=
IP_PEER_PID=
cleanup() {
  if [ -n "$KEY_PID" ]; then kill "$KEY_PID" 2>/dev/null || true; fi
  # The simulated peers' addresses die with them: the modem's device link
  # (the root's modem line names it) and the ports they published.
  if [ -n "${MODEM_DIR:-}" ]; then rm -f "$MODEM_DIR/device"; fi
  if [ -n "${IP_DIR:-}" ]; then rm -f "$IP_DIR/port"; fi
  if [ -n "${GIFT_DIR:-}" ]; then rm -f "$GIFT_DIR/port"; fi
  if [ -n "${SERVICE_DIR:-}" ]; then rm -f "$SERVICE_DIR/port"; fi
  if [ -n "$SERVICE_PID" ]; then kill "$SERVICE_PID" 2>/dev/null || true; fi
  if [ -n "$TLS_PEER_PID" ]; then kill "$TLS_PEER_PID" 2>/dev/null || true; fi
  if [ -n "$IP_PEER_PID" ]; then kill "$IP_PEER_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM

# wait_for_peer PID TEST FILE NAME OUTPUT: waits (10 s at most) until the
# simulated peer PID has made FILE (TEST -e) or written it (TEST -s); the
# peer's NAME and OUTPUT for the error.
wait_for_peer() {
  tries=0
  while ! test "$2" "$3"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$1" 2>/dev/null; then
      echo "$4 did not start; see $5" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# start_tls_peer NAME DIR PROGRAM RECORD SCRIPT: starts the simulated web peer
# PROGRAM of tests/peers/ with the test certificates on a free loopback port,
# its files in DIR and the JSON text SCRIPT as its script, and waits until it
# listens; TLS_PEER_PID is its pid and TLS_PEER_PORT its port.
start_tls_peer() {
  mkdir -p "$2"
  rm -f "$2/port"
  printf '%s\n' "$5" >"$2/script.json"
  python3 "$PEERS/$3" --cert "$PEERS/tls/host.pem" --key "$PEERS/tls/host.key" \
    --port-file "$2/port" --record "$2/$4" --script "$2/script.json" >"$2/peer.out" 2>&1 &
  TLS_PEER_PID=$!
  wait_for_peer "$TLS_PEER_PID" -s "$2/port" "$1" "$2/peer.out"
  TLS_PEER_PORT=$(cat "$2/port")
}

MODE="training mode"
SERVER_ARGS=/T
PEERS=$SOURCE_DIR/tests/peers
if [ "$SIM" = first ]; then
  MODEM_DIR=$QUORLEN_ROOT/simulated-modem
  mkdir -p "$MODEM_DIR"
  rm -f "$MODEM_DIR/device"
  # The first processor's host answers every request as the host does, in
  # the layout of its kind: card and debit requests with approval code 123456
  # (an amount ending in an odd digit declined), the request's amount, the
  # date and time of now and an item number of its own, the reviews and the
  # balance with its batch totals, checks and e-checks approved. The
  # gift-card host (tests/peers/gift_host.py) answers on a number of its own
  # and approves stored-value requests ("0045") with the request's amount,
  # each card keeping its balance (a redemption beyond it is answered "0041").
  # The last call entry of a number serves every later dial. Each host
  # keeps its numbering (the batch, its items, the approvals, the cards'
  # balances) in a file of the root, so that the next run on this root goes
  # on from there: a host that numbered its items from 1 again would answer
  # under an item number the store already holds.
  FIRST_HOST_STATE=$QUORLEN_ROOT/simulated-hosts/first-host.json
  mkdir -p "$QUORLEN_ROOT/simulated-hosts"
  python3 -c 'import json, sys
first, gift = sys.argv[1:]
print(json.dumps({"numbers": {
    "5550100": [{"outcome": "connect", "host": "tarnwell_host", "options": {"approve": True, "state": first}}],
    "5550200": [{"outcome": "connect", "host": "gift_host", "options": {"ledger": True, "state": gift}}]}}))' \
    "$FIRST_HOST_STATE" "$QUORLEN_ROOT/simulated-hosts/gift-host.json" >"$MODEM_DIR/script.json"
  python3 "$PEERS/simulated_modem.py" "$MODEM_DIR/script.json" "$MODEM_DIR/record.txt" "$MODEM_DIR/device" \
    >"$MODEM_DIR/modem.out" 2>&1 &
  SERVICE_PID=$!
  # The modem publishes its pseudo-terminal once it is ready.
  wait_for_peer "$SERVICE_PID" -e "$MODEM_DIR/device" "The simulated modem" "$MODEM_DIR/modem.out"
  GIFT_ARGS=
  if [ -n "$GIFT_WEB" ]; then
    GIFT_DIR=$QUORLEN_ROOT/gift-web
    # Each card keeps the balance its issues and redemptions leave.
    start_tls_peer "The simulated gift query interface" "$GIFT_DIR" gift_web_host.py record.txt '{"ledger": true}'
    GIFT_URL="https://localhost:$TLS_PEER_PORT/fz/trx"
    GIFT_ARGS="--gift-web $GIFT_URL --ca-bundle $PEERS/tls/ca.pem"
  fi
  IP_ARGS=
  MODE="the first processor at its simulated host behind the simulated modem"
  if [ -n "$IP_LINK" ]; then
    IP_DIR=$QUORLEN_ROOT/ip-host
    mkdir -p "$IP_DIR"
    rm -f "$IP_DIR/port"
    # The host's IP side and its modem side are one host: one batch.
    python3 -c 'import json, sys; print(json.dumps({"tls": "host", "state": sys.argv[1]}))' "$FIRST_HOST_STATE" \
      >"$IP_DIR/script.json"
    python3 "$PEERS/tarnwell_host.py" "$IP_DIR/script.json" "$IP_DIR/record.txt" "$IP_DIR/port" \
      >"$IP_DIR/peer.out" 2>&1 &
    IP_PEER_PID=$!
    wait_for_peer "$IP_PEER_PID" -s "$IP_DIR/port" "The simulated host's IP side" "$IP_DIR/peer.out"
    IP_ARGS="--ip 127.0.0.1:$(cat "$IP_DIR/port") --ca-bundle $PEERS/tls/ca.pem"
    MODE="the first processor at its simulated host over TLS, the simulated modem its back-up"
  fi
  # shellcheck disable=SC2086 # PORT_ARGS, GIFT_ARGS, IP_ARGS: no argument at all without them
  "$DEFAULTS" $PORT_ARGS --modem "$MODEM_DIR/device" $IP_ARGS $GIFT_ARGS
  SERVER_ARGS=
elif [ "$SIM" = efsnet ]; then
  SERVICE_DIR=$QUORLEN_ROOT/efsnet-service
  # The service keeps what it did: its own ids, the amounts, the gift
  # balances, the day's totals and reports; amounts ending in .51 are declined.
  start_tls_peer "The simulated EFSNet service" "$SERVICE_DIR" efsnet_service.py record.xml '{"simulate": true}'
  SERVICE_URL="https://localhost:$TLS_PEER_PORT/efsnet.asmx?WSDL"
  # shellcheck disable=SC2086 # PORT_ARGS: no argument at all for a root that has one
  # The service takes the gift cards too, keeping their balances, so the
  # clerk's whole day (credit, debit, checks, gift) goes to it.
  "$DEFAULTS" $PORT_ARGS --efsnet "$SERVICE_URL" --efsnet-gift --ca-bundle "$PEERS/tls/ca.pem"
  MODE="EFSNet at the simulated service $SERVICE_URL"
  SERVER_ARGS=
else
  # shellcheck disable=SC2086 # PORT_ARGS: no argument at all for a root that has one
  "$DEFAULTS" $PORT_ARGS
fi
# The server creates the processors' objects through the local-server
# layer, which starts the program registered for their classes on demand.
"$PROGRAM_DIR/KdrCom" /RegServer
"$PROGRAM_DIR/FennickCom" /RegServer

# Without a display the server runs headless; its message boxes go to the terminal.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
# Outside a desktop session (a container, a plain ssh log-in) there is no
# runtime folder; Qt wants one of the user's own and warns without it.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$QUORLEN_ROOT/run/desktop
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi

# The server checks for the key service once at start-up: it starts once the
# service listens (its port file written), however long that takes.
rm -f "$QUORLEN_ROOT/keyservice.port"
KEY_PORT_ARGS=
if [ "${QUORLEN_KEY_SERVICE_PORT:-}" = 0 ]; then KEY_PORT_ARGS="--port 0"; fi
# shellcheck disable=SC2086 # KEY_PORT_ARGS: no argument at all for the usual port
"$KEY_SERVICE" --foreground $KEY_PORT_ARGS --port-file "$QUORLEN_ROOT/keyservice.port" >"$QUORLEN_ROOT/keyservice.out" 2>&1 &
KEY_PID=$!
wait_for_peer "$KEY_PID" -s "$QUORLEN_ROOT/keyservice.port" "The key service" "$QUORLEN_ROOT/keyservice.out"
# QUORLEN_KEY_SERVICE_PORT=0 lets the key service take any free port (runs
# beside each other, a test's); the server is told the one it took.
if [ "${QUORLEN_KEY_SERVICE_PORT:-}" = 0 ]; then
  QUORLEN_KEY_SERVICE_PORT=$(cat "$QUORLEN_ROOT/keyservice.port")
  export QUORLEN_KEY_SERVICE_PORT
fi

PORT=$(sed -n 's/^IPPORT=//p' "$QUORLEN_ROOT/Quorlen/QorlnSrv.ini" | tr -d '\r')
cat <<INFO

Quorlen Server ($MODE) on the system root $QUORLEN_ROOT
  Request files: drop them into $QUORLEN_ROOT/Quorlen/Transactions/Merchant1
                 (".req" comma-separated, ".QVR" XML, ".inp" fixed records);
                 the answer appears beside them (".ans", ".QVA", ".out").
  TCP requests:  127.0.0.1, one request ended by EOT (0x04), on the port the server names
                 below once it listens ("QorlnSrv listening on port N"; QorlnSrv.ini asks
                 for $PORT); a port it cannot listen on is said on standard error instead.
  Log file:      $QUORLEN_ROOT/Quorlen/QorlnSrv.log
  Stop:          Ctrl-C here, or "$PROGRAM_DIR/QorlnSrv /SHUTDOWN" with the same QUORLEN_ROOT.
INFO
if [ "$SIM" = first ]; then
  echo "  Calls seen:    $MODEM_DIR/record.txt (the host's requests as hex; it answers each as the host does)"
  if [ -n "$IP_LINK" ]; then
    echo "  IP requests:   $IP_DIR/record.txt (the host's requests over TLS as hex; it answers each as the host does)"
  fi
  if [ -n "$GIFT_WEB" ]; then
    echo "  Gift queries:  $GIFT_DIR/record.txt (the query interface at $GIFT_URL approves every one, keeping balances)"
  fi
elif [ "$SIM" = efsnet ]; then
  echo "  Calls seen:    $SERVICE_DIR/record.xml (the simulated service declines amounts ending in .51)"
fi
echo

# shellcheck disable=SC2086 # no argument at all outside training mode
"$PROGRAM_DIR/QorlnSrv" $SERVER_ARGS

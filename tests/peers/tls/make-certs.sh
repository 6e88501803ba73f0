#!/usr/bin/env bash
# The peers' certificates, made once with this script and kept beside it; the
# tests only read them. Run it again only to replace them all.
#
#   ca.pem, ca.key                the peers' test CA (its key is kept so that
#                                 later peers can be given host certificates)
#   host.pem, host.key            host certificate of the test CA for
#                                 localhost, 127.0.0.1 and ::1
#   unknown-ca.pem                a CA that nothing trusts (its key is thrown away)
#   unknown-host.pem, .key        the same host names, certified by that CA
set -euo pipefail
cd "$(dirname "$0")"
days=36500
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/host.ext" <<'EXT'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1, IP:::1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EXT

# make_ca <cert> <key> <subject>
make_ca() {
  openssl req -x509 -new -nodes -newkey rsa:2048 -sha256 -days "$days" \
    -keyout "$2" -out "$1" -subj "$3" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

# make_host <name> <ca cert> <ca key>
make_host() {
  openssl req -new -nodes -newkey rsa:2048 -sha256 -keyout "$1.key" \
    -out "$work/$1.csr" -subj "/O=Quorlen test peers/CN=localhost" 2>/dev/null
  openssl x509 -req -in "$work/$1.csr" -CA "$2" -CAkey "$3" \
    -CAcreateserial -CAserial "$work/serial" -days "$days" -sha256 \
    -extfile "$work/host.ext" -out "$1.pem" 2>/dev/null
}

make_ca ca.pem ca.key "/O=Quorlen test peers/CN=Quorlen test CA"
make_host host ca.pem ca.key

make_ca unknown-ca.pem "$work/unknown-ca.key" "/O=Nobody/CN=Unknown test CA"
make_host unknown-host unknown-ca.pem "$work/unknown-ca.key"
chmod 0644 ./*.pem ./*.key

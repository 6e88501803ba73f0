#!/usr/bin/env bash
# The update server's fixed files, made once with this script and kept beside
# it; the tests only read them. Run it again only to replace them all.
#
#   signing.key, signing.pub   the Ed25519 key pair that signs update files
#                              (only the public key is given to the program)
#   other.key                  a key nobody trusts (thrown away)
#   QVUpdate613.bin, .sig      an update file and its good signature
#   QVBadSig.bin, .sig         an update file signed by the other key
#   QVNoSig.bin                an update file without a signature
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl genpkey -algorithm ed25519 -out signing.key
openssl pkey -in signing.key -pubout -out signing.pub
openssl genpkey -algorithm ed25519 -out "$work/other.key"

# sign <file> <key>
sign() { openssl pkeyutl -sign -inkey "$2" -rawin -in "$1" -out "$1.sig"; }

# Some thousands of bytes each, so that a slow transfer takes several pieces.
openssl rand 6000 > QVUpdate613.bin
sign QVUpdate613.bin signing.key
openssl rand 3000 > QVBadSig.bin
sign QVBadSig.bin "$work/other.key"
openssl rand 3000 > QVNoSig.bin
chmod 0644 ./*
chmod 0755 make-update-files.sh

#!/usr/bin/python3
"""The processing server's side of one transaction folder, as a terminal meets it.

    folder_server.py FOLDER SCRIPT [--record DIR] [--ready FILE]

It takes request files of the three kinds the terminal writes, in the order
it first sees them: ".req" (hold ".hld", answer ".ans"), ".qvr" (hold
".QVHLD", answer ".QVA") and ".QVXMLREQ" (hold ".QVXMLHLD", answer
".QVXMLANS"), the extensions in any case; names beginning with '.' are no
requests. It serves one request at a time, as the server does:

  1. after the request's take delay (counted from when it first saw the
     file) it renames the request to its hold name, reads the hold file and,
     with --record, keeps its bytes as DIR/NNN-NAME (NNN the arrival number
     from 001, NAME the request file's name);
  2. it holds the request for the hold time;
  3. it writes the answer under the name with ".qvh", deletes the hold file,
     waits the gap and renames the answer into place.

A request that vanishes before it is taken (withdrawn) uses up nothing.

SCRIPT is a text file, one directive a line; the n-th request taken follows
the n-th "answer" block, and requests beyond the last block are never taken:

    take SECONDS | never   the take delay (before the first block: for all)
    take after FILE        taken only once FILE exists (the test says when,
                           instead of a delay it must outrun)
    hold SECONDS           the hold time
    gap SECONDS            the time between the hold file's deletion and the
                           answer's rename into place
    answer                 starts the block of the next request
    line TEXT              a line of the answer, written with CR LF after it
    text TEXT              text of the answer written as it stands
    empty                  an empty answer (what a block without lines gives)

With --ready the file FILE is written once the folder is watched. The server
decrypts nothing: tests read what it kept with their own tools.
"""
import argparse
import os
import sys
import time

KINDS = {
    ".req": (".hld", ".ans"),
    ".qvr": (".QVHLD", ".QVA"),
    ".qvxmlreq": (".QVXMLHLD", ".QVXMLANS"),
}
POLL = 0.01


def read_script(path):
    defaults = {"take": 0.0, "hold": 0.0, "gap": 0.0, "after": None}
    blocks = []
    with open(path, encoding="latin-1") as script:
        for raw in script:
            line = raw.rstrip("\r\n")
            word, _, rest = line.partition(" ")
            target = blocks[-1] if blocks else defaults
            if word == "take" and rest.startswith("after "):
                target["take"], target["after"] = 0.0, rest[len("after "):]
            elif word in ("take", "hold", "gap"):
                target[word] = None if rest == "never" else float(rest)
            elif word == "answer":
                blocks.append(dict(defaults, answer=b""))
            elif word == "line":
                blocks[-1]["answer"] += rest.encode("latin-1") + b"\r\n"
            elif word == "text":
                blocks[-1]["answer"] += rest.encode("latin-1")
            elif word == "empty":
                blocks[-1]["answer"] = b""
    return blocks


def requests(folder):
    found = []
    for name in os.listdir(folder):
        stem, extension = os.path.splitext(name)
        if name.startswith(".") or extension.lower() not in KINDS:
            continue
        if os.path.isfile(os.path.join(folder, name)):
            found.append(name)
    return found


def serve(folder, block, name, number, record):
    stem, extension = os.path.splitext(name)
    hold_extension, answer_extension = KINDS[extension.lower()]
    base = os.path.join(folder, stem)
    hold = base + hold_extension
    try:
        os.rename(os.path.join(folder, name), hold)
    except FileNotFoundError:
        return False
    with open(hold, "rb") as held:
        content = held.read()
    if record:
        # Written beside the record folder and moved into it: a test that
        # sees the record reads it whole.
        part = os.path.join(os.path.dirname(os.path.abspath(record)), ".record.part")
        with open(part, "wb") as kept:
            kept.write(content)
        os.replace(part, os.path.join(record, "%03d-%s" % (number, name)))
    time.sleep(block["hold"])
    with open(base + ".qvh", "wb") as answer:
        answer.write(block["answer"])
    os.remove(hold)
    time.sleep(block["gap"])
    os.replace(base + ".qvh", base + answer_extension)
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("script")
    parser.add_argument("--record")
    parser.add_argument("--ready")
    arguments = parser.parse_args()
    blocks = read_script(arguments.script)
    if arguments.record:
        os.makedirs(arguments.record, exist_ok=True)
    if arguments.ready:
        with open(arguments.ready, "w", encoding="ascii") as ready:
            ready.write("%d\n" % os.getpid())
    first_seen = {}  # name -> (when, arrival)
    arrivals = 0
    left_alone = set()
    taken = 0
    while True:
        now = time.monotonic()
        present = set(requests(arguments.folder))
        for name in sorted(present - set(first_seen) - left_alone):
            first_seen[name] = (now, arrivals)
            arrivals += 1
        for name in list(first_seen):
            if name not in present:
                del first_seen[name]
        left_alone &= present
        waiting = sorted(first_seen, key=lambda n: first_seen[n][1])
        if waiting and taken < len(blocks):
            name = waiting[0]
            block = blocks[taken]
            if block["take"] is None:
                # Never taken; the next request gets the next block.
                left_alone.add(name)
                del first_seen[name]
                taken += 1
            elif now - first_seen[name][0] >= block["take"] and (
                    block["after"] is None or os.path.exists(block["after"])):
                del first_seen[name]
                if serve(arguments.folder, block, name, taken + 1, arguments.record):
                    taken += 1
        time.sleep(POLL)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)

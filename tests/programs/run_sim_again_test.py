#!/usr/bin/env python3
"""The README's simulated store run again and again on one system root
(scripts/run-default-server.sh, as `make run-sim`, `make run-sim LINK=ip` and
`make run-sim-efsnet` run it): each run's first sale, a request file dropped
into the merchant's folder, is approved by the simulated host, however many
runs the root has seen.

    run_sim_again_test.py SOURCE_DIR BUILD_DIR

Each run is ended the orderly way (QorlnSrv /SHUTDOWN), which ends the
script and its simulated peers too.
"""
import os
import socket
import subprocess
import sys
import tempfile
import time

# The runs of each way on one root, and their sales: an even amount each (the
# simulated hosts decline an odd one), a receipt of its own.
WAYS = [
    ("the modem", ["--sim"]),
    ("the IP link", ["--sim", "--ip"]),
    ("EFSNet", ["--sim-efsnet"]),
]
RUNS = 3
# Generous for a loaded machine; a sale the host answered and the store
# distrusted waits minutes and ends "Outcome unknown".
ANSWER_BOUND = 150
START_BOUND = 120


def wait_for(test, bound):
    until = time.monotonic() + bound
    while time.monotonic() < until:
        if test():
            return True
        time.sleep(0.2)
    return test()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except OSError:
        return ""


def free_port():
    """A loopback port free now, for the server's listener: the installation
    names a port of its own, and one taken meanwhile only keeps TCP requests
    away (the server says so), never the request files this test sends."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def programs_of(root):
    """The processes started with this system root (their environment names it)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if ("QUORLEN_ROOT=%s" % root).encode() in f.read().split(b"\0"):
                    found.append(pid)
        except OSError:
            pass
    return found


def one_run(source, build, root, args, run, failures, name):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.update({"QUORLEN_ROOT": root, "QUORLEN_IPPORT": str(free_port()), "QUORLEN_KEY_SERVICE_PORT": "0"})
    out_path = os.path.join(root, "run-%d.out" % run)
    with open(out_path, "wb") as out:
        script = subprocess.Popen([os.path.join(source, "scripts", "run-default-server.sh")] + args + [build],
                                  stdout=out, stderr=subprocess.STDOUT, env=env, start_new_session=True)
    log = os.path.join(root, "Quorlen", "QorlnSrv.log")
    folder = os.path.join(root, "Quorlen", "Transactions", "Merchant1")
    starts = read(log).count("Quorlen Server Started")
    try:
        # A request file found at the server's start is one left from the last
        # run and is set aside: the sale goes once the server has started.
        if not wait_for(lambda: read(log).count("Quorlen Server Started") > starts or script.poll() is not None,
                        START_BOUND):
            failures.append("%s, run %d: the server did not start: %s" % (name, run, read(out_path)))
            return
        if script.poll() is not None:
            failures.append("%s, run %d: the script ended: %s" % (name, run, read(out_path)))
            return
        sale = "SALE%d" % run
        amount = "%d.00" % (20 + 2 * run)
        line = "C1,CLERK1,%d,4111111111111111,3012,%s,55555,1 MAIN ST,123\r\n" % (1000 + run, amount)
        with open(os.path.join(folder, sale + ".tmp"), "w", encoding="ascii") as f:
            f.write(line)
        os.rename(os.path.join(folder, sale + ".tmp"), os.path.join(folder, sale + ".req"))
        answer_path = os.path.join(folder, sale + ".ans")
        if not wait_for(lambda: os.path.exists(answer_path), ANSWER_BOUND):
            failures.append("%s, run %d: no answer to the sale of %s; the log:\n%s" % (name, run, amount, read(log)[-4000:]))
            return
        answer = read(answer_path)
        if not answer.startswith('"Y'):
            failures.append("%s, run %d: the sale of %s was not approved: %r; the log:\n%s"
                            % (name, run, amount, answer, read(log)[-4000:]))
        os.unlink(answer_path)
    finally:
        subprocess.run([os.path.join(build, "lib", "quorlen", "QorlnSrv"), "/SHUTDOWN"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        try:
            script.wait(timeout=120)
        except subprocess.TimeoutExpired:
            os.killpg(script.pid, 9)
            script.wait()
            failures.append("%s, run %d: the script did not end after the server's stop" % (name, run))
        # The link programs end a few seconds after the server let them go;
        # the next run's server is to start its own (with its key service's port).
        if not wait_for(lambda: not programs_of(root), 120):
            failures.append("%s, run %d: programs of the root still run after the stop" % (name, run))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    source, build = argv[1], os.path.abspath(argv[2])
    failures = []
    for name, args in WAYS:
        with tempfile.TemporaryDirectory(prefix="run-sim-") as root:
            for run in range(1, RUNS + 1):
                one_run(source, build, root, args, run, failures, name)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

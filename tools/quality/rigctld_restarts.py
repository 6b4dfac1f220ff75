#!/usr/bin/env python3
"""The receiver over the network while its daemon keeps restarting.

talvesk follows the busy site of samples/tracker/day.scn at real pace and
steers rigctld's dummy rig (-m 1, listening on 127.0.0.1 only) on a loopback
port. Every 1.5 to 4.5 s the daemon is killed, SIGKILL and SIGTERM in turn,
and started again at once. After each restart the daemon's own frequency
query ("f") is asked every 20 ms until it reports what the tracker wants at
that moment (its last receiver event: the call it tuned to, or the park);
a restart that does not get there within 1.5 s of the new daemon's start is
a mismatch. The lags are counted from the new daemon's start; after_listening
from the moment it first accepted a connection.

    tools/quality/rigctld_restarts.py [--build DIR] [--minutes N] [--out DIR]
                                      [--host NAME] [--preload LIB] [--seed N]

--host names the daemon's address as talvesk is given it (127.0.0.1; or
localhost); --preload is put in talvesk's LD_PRELOAD, for example the tests'
build/tests/libltr_localhost_ipv6_first.so, which makes localhost resolve
::1 first as on a stock Debian. Prints one line of figures; exit 1 when any
restart was a mismatch or the run failed.
"""

import argparse
import json
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
PARK_MHZ = "853.9875"
PARK_HZ = 853987500
LIMIT_S = 1.5


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ask(port, text, timeout=1.0):
    """One request on a fresh connection; the first reply line, or None."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            s.sendall(text.encode())
            got = b""
            while b"\n" not in got:
                chunk = s.recv(256)
                if not chunk:
                    return None
                got += chunk
            return got.split(b"\n", 1)[0].decode()
    except OSError:
        return None


class Daemon:
    def __init__(self, port):
        self.port = port
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen(["rigctld", "-m", "1", "-T", "127.0.0.1", "-t", str(self.port)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started = time.monotonic()
        while time.monotonic() - started < 10:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return started, time.monotonic()
            except OSError:
                time.sleep(0.005)
        raise RuntimeError("rigctld did not start listening")

    def stop(self, signo):
        self.proc.send_signal(signo)
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Choice:
    """The tracker's wish, from the receiver events of its event file."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""
        self.hz = None
        self.moves = 0

    def now(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return None
        self.offset += len(data)
        lines = (self.partial + data).split(b"\n")
        self.partial = lines.pop()
        for line in lines:
            try:
                e = json.loads(line)
            except ValueError:
                continue
            if e.get("type") != "receiver":
                continue
            self.moves += 1
            self.hz = PARK_HZ if e.get("state") == "parked" else e.get("frequency_hz")
        return self.hz


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(SOURCE, "build"))
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--out")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--preload")
    ap.add_argument("--seed", type=int, default=18)
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    out = os.path.abspath(a.out or os.path.join(build, "rigctld_restarts"))
    if shutil.which("rigctld") is None:
        sys.exit("rigctld_restarts.py: rigctld not installed (Debian package libhamlib-utils)")
    for b in ("ltrgen", "talvesk"):
        if not os.access(os.path.join(build, b), os.X_OK):
            sys.exit(f"rigctld_restarts.py: {build}/{b} not built")
    os.makedirs(out, exist_ok=True)
    for f in ("0001Sys.txt", "0001Grp.txt"):
        shutil.copy(os.path.join(SOURCE, "samples", "tracker", f), out)
    for f in ("events.jsonl", "err.txt"):
        if os.path.exists(os.path.join(out, f)):
            os.remove(os.path.join(out, f))
    seconds = int(a.minutes * 60) + 40
    subprocess.run([os.path.join(build, "ltrgen"), os.path.join(SOURCE, "samples", "tracker", "day.scn"),
                    "--edges", os.path.join(out, "day.edges"), "--duration", str(seconds)],
                   check=True, stdout=subprocess.DEVNULL)

    port = free_port()
    daemon = Daemon(port)
    daemon.start()
    env = {"PATH": "/usr/bin:/bin", "TZ": "UTC", "TRACKCONSOLE": "none", "TRACKPACE": "real",
           "TRACKCOM1": "edges:day.edges", "TRACKSCAN": "RIGCTL", "TRACKSCANPORT": "COM2",
           "TRACKCOM2": f"tcp:{a.host}:{port}", "TRACKSCANPARK": PARK_MHZ, "TRACKEVENTS": "events.jsonl"}
    if a.preload:
        env["LD_PRELOAD"] = os.path.abspath(a.preload)
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
    err = open(os.path.join(out, "err.txt"), "wb")
    tracker = subprocess.Popen([os.path.join(build, "talvesk")], cwd=out, env=env,
                               stdout=subprocess.DEVNULL, stderr=err)
    choice = Choice(os.path.join(out, "events.jsonl"))
    rng = random.Random(a.seed)
    lags, after_ready, mismatches, kills, terms, moved_away = [], [], [], 0, 0, 0
    try:
        begun = time.monotonic()
        while choice.now() is None:
            if time.monotonic() - begun > 20 or tracker.poll() is not None:
                raise RuntimeError("talvesk sent no receiver event")
            time.sleep(0.05)
        end = time.monotonic() + a.minutes * 60
        n = 0
        while time.monotonic() < end:
            time.sleep(rng.uniform(1.5, 4.5))
            if tracker.poll() is not None:
                raise RuntimeError(f"talvesk ended with {tracker.returncode}")
            hard = n % 2 == 0
            n += 1
            before = choice.now()
            daemon.stop(signal.SIGKILL if hard else signal.SIGTERM)
            kills, terms = kills + hard, terms + (not hard)
            restarted, ready = daemon.start()
            if choice.now() != before:
                moved_away += 1
            lag = None
            while time.monotonic() - restarted < 5:
                want = choice.now()
                got = ask(port, "f\n")
                if got is not None and want is not None and got == str(want):
                    lag = time.monotonic() - restarted
                    after_ready.append(time.monotonic() - ready)
                    break
                time.sleep(0.02)
            lags.append(lag if lag is not None else float("inf"))
            if lag is None or lag > LIMIT_S:
                mismatches.append((n, "SIGKILL" if hard else "SIGTERM", lag, want, got))
        tracker.send_signal(signal.SIGTERM)
        code = tracker.wait(timeout=10)
        parked = False
        for _ in range(100):
            if ask(port, "f\n") == str(PARK_HZ):
                parked = True
                break
            time.sleep(0.05)
    finally:
        if tracker.poll() is None:
            tracker.kill()
        daemon.stop(signal.SIGKILL)
        err.close()
    choice.now()
    finite = sorted(x for x in lags if x != float("inf"))
    p95 = finite[max(0, int(len(finite) * 0.95) - 1)] if finite else float("nan")
    print(f"rigctld_restarts host={a.host} minutes={a.minutes:g} restarts={len(lags)} sigkill={kills} "
          f"sigterm={terms} moved_while_away={moved_away} receiver_events={choice.moves} "
          f"mismatches={len(mismatches)} lag_median_s={statistics.median(finite) if finite else float('nan'):.3f} "
          f"lag_p95_s={p95:.3f} lag_max_s={max(lags) if lags else float('nan'):.3f} "
          f"after_listening_max_s={max(after_ready) if after_ready else float('nan'):.3f} "
          f"exit={code} parked_at_end={'yes' if parked else 'no'}")
    for m in mismatches:
        print(f"  mismatch: restart {m[0]} after {m[1]}: lag {m[2]}, tracker {m[3]}, daemon {m[4]}")
    return 0 if not mismatches and code == 128 + signal.SIGTERM and parked else 1

if __name__ == "__main__":
    sys.exit(main())

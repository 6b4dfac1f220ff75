#!/usr/bin/python3
"""The web view in a real browser: headless chromium driven by selenium.

  browser_test.py BUILD_DIR live     the tracker's board on a generated site
                                     fed as it comes off the air, behind a token
  browser_test.py BUILD_DIR history  the call history, its filters and a
                                     recording that plays
  browser_test.py BUILD_DIR monitor  the monitor's bursts by protocol as they come

Exit 0 when every check holds, 1 on the first that fails, 77 (skipped) when
chromium, chromedriver or selenium is missing.
"""

import http.client
import json
import os
import pty
import secrets
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
RATE = 48000  # the generated audio's samples a second, 16-bit mono


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)
    print("ok:", what, flush=True)


def poll(done, seconds, what):
    """done() until it gives something true, or fails after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        value = done()
        if value:
            return value
        if time.monotonic() > end:
            raise Failed("timed out: " + what)
        time.sleep(0.02)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(port, path, headers=None):
    """A plain GET with the path sent exactly as given (no normalising)."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    try:
        c.putrequest("GET", path, skip_accept_encoding=True)
        for k, v in (headers or {}).items():
            c.putheader(k, v)
        c.endheaders()
        r = c.getresponse()
        return r.status, dict(r.getheaders()), r.read()
    finally:
        c.close()


def generate(build, folder, scenario, name):
    """Raw PCM of a scenario, and the calls sent: [(start, end, channel, id)]."""
    scn = os.path.join(folder, name + ".scn")
    with open(scn, "w") as f:
        f.write(scenario)
    pcm = os.path.join(folder, name + ".pcm")
    calls = os.path.join(folder, name + ".calls")
    with open(pcm, "wb") as out:
        subprocess.run([os.path.join(build, "ltrgen"), scn, "--pcm", "--calls", calls, "--rate", str(RATE)],
                       stdout=out, stderr=subprocess.DEVNULL, check=True, timeout=20)
    sent = []
    for line in open(calls):
        if line.startswith("#") or not line.strip():
            continue
        parts = line.split()
        sent.append((float(parts[0]), float(parts[1]), int(parts[2]), parts[3]))
    return open(pcm, "rb").read(), sent


class Program:
    """The real talvesk (or quorvex) on audio:- at fast pace: it takes the
    audio as the test writes it, so the test sets the pace."""

    def __init__(self, build, folder, env, name="talvesk"):
        self.folder = folder
        base = {"PATH": "/usr/bin:/bin", "HOME": folder, "TZ": "UTC", "TRACKCONSOLE": "none",
                "TRACKPACE": "fast", "TRACKCOM1": "audio:-", "TRACKCOM2": "none", "TRACKSCANPORT": "COM2",
                "TRACKSCAN": "AR5000", "TRACKAUDIORATE": str(RATE)}
        base.update(env)
        self.port = int(base["TRACKWEBPORT"])
        self.err = open(os.path.join(folder, "talvesk.err"), "wb")
        self.name = name
        self.proc = subprocess.Popen([os.path.join(build, name)], cwd=folder, env=base,
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=self.err)

    def write(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def wait_listening(self):
        def answers():
            if self.proc.poll() is not None:
                raise Failed(self.name + " ended early: " + open(self.err.name, errors="replace").read())
            try:
                return get(self.port, "/api/board")[0]
            except OSError:
                return None
        return poll(answers, 10, "the web view listens")

    def end(self):
        """Input closed: the tracker ends as at the end of a file."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            return self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failed(self.name + " did not end when its input did")
        finally:
            self.err.close()


class PtyReceiver:
    """A receiver stand-in: a pseudo-terminal the tracker opens as its scanner
    port, read all the time so that it never stalls the tracker."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)
        self.stopped = False
        self.reader = threading.Thread(target=self._drain, daemon=True)
        self.reader.start()

    def _drain(self):
        import select
        while not self.stopped:
            if select.select([self.master], [], [], 0.05)[0]:
                try:
                    os.read(self.master, 4096)
                except OSError:
                    return

    def close(self):
        self.stopped = True
        self.reader.join()
        os.close(self.slave)
        os.close(self.master)


def browser(profile):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for a in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required",
              "--mute-audio", "--user-data-dir=" + profile):
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def rows(driver, table):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#' + arguments[0] + ' tbody tr'))"
        ".map(tr => ({cls: tr.className, ch: tr.dataset.channel, cells: Array.from(tr.cells).map(c => c.textContent)}));",
        table)


LIVE_SITE = """protocol regular
duration 12
seed 5
site area=1
0.3 idle channel=2 free=2 count=12
6.0 call for=2 channel=1 home=1 group=10 free=2
"""


# The site's files as a user writes them by hand: the channels' frequencies
# and the groups' titles and priorities.
LIVE_SYS = "Hill Site\nMAP=55555555\n   851.0125,1\n   851.0375,2\n   851.0625,3\n"
LIVE_GRP = ';VER=3\n010a,7,20,"Fire North",0,0,0\n0305,7,10,"Police",0,0,0\n'


def live(build, folder, driver):
    pcm, calls = generate(build, folder, LIVE_SITE, "live")
    check(len(calls) == 1, "the generator sent one call")
    start = calls[0][0]
    with open(os.path.join(folder, "0001Sys.txt"), "w") as f:
        f.write(LIVE_SYS)
    with open(os.path.join(folder, "0001Grp.txt"), "w") as f:
        f.write(LIVE_GRP)
    receiver = PtyReceiver()
    port, token = free_port(), secrets.token_urlsafe(24)
    t = Program(build, folder, {"TRACKWEBPORT": str(port), "TRACKWEBADDRESS": "0.0.0.0", "TRACKWEBTOKEN": token,
                                "TRACKCOM2": receiver.path})
    try:
        check(t.wait_listening() == 401, "beyond loopback, no token: 401")
        for path in ("/", "/app.js", "/api/events", "/recordings/x.flac", "/?token=" + token[:-1]):
            status, headers, body = get(port, path)
            check(status == 401 and token.encode() not in body, "401 without the right token: " + path.replace(token[:-1], "WRONG"))
        status, headers, body = get(port, "/", {"Authorization": "Bearer " + token})
        check(status == 200 and b'<script src="/app.js"' in body, "the page with the token as a bearer header")
        csp = headers.get("Content-Security-Policy", "")
        check("script-src 'self'" in csp and "frame-ancestors 'none'" in csp and "unsafe-inline" not in csp,
              "a content security policy with no inline script")
        check(headers.get("X-Content-Type-Options") == "nosniff" and headers.get("Referrer-Policy") == "no-referrer",
              "nosniff and no referrer")
        for path in ("/recordings/../../../../etc/passwd", "/recordings/%2e%2e/%2e%2e/etc/passwd", "/../etc/passwd"):
            status, _, body = get(port, path, {"Authorization": "Bearer " + token})
            check(status == 404 and b"root:" not in body, "404 for a file outside the recordings: " + path)

        # The lead-in at once: the site and its idle channel, no call yet.
        first_burst_end = int((start + 0.2) * RATE) * 2  # the call's first frame is through by then
        lead = int((start - 0.5) * RATE) * 2
        t.write(pcm[:lead])
        driver.get("http://127.0.0.1:%d/?token=%s" % (port, token))
        check("token" not in driver.current_url, "the token leaves the address once the session cookie is set")
        poll(lambda: driver.find_element("id", "status").text == "Live", 10, "the event stream opens")
        poll(lambda: driver.find_element("id", "site-title").text == "Hill Site", 10, "the site's title")
        check(driver.find_element("id", "site-id").text.startswith("0001"), "the site's id")
        idle = poll(lambda: [r for r in rows(driver, "channels") if r["ch"] == "2"], 5, "the idle channel")
        check(idle[0]["cells"][1] == "851.0375", "the channel table shows the idle channel and its frequency")
        check(not any("active" in r["cls"] for r in rows(driver, "channels")), "no call before its first burst")
        check(driver.find_element("id", "hold").text == "searching", "the hold")

        # Then as it comes off the air: one second of audio a second, until
        # what is seen is checked; the rest at once.
        burst_written = {}
        checked = threading.Event()

        def feed():
            t0, sent = time.monotonic(), lead
            while sent < len(pcm):
                n = min(RATE // 25 * 2, len(pcm) - sent)
                t.write(pcm[sent:sent + n])
                sent += n
                if sent >= first_burst_end and "at" not in burst_written:
                    burst_written["at"] = time.monotonic()
                pause = t0 + (sent - lead) / (RATE * 2) - time.monotonic()
                if pause > 0:
                    checked.wait(pause)
        writer = threading.Thread(target=feed)
        writer.start()
        active = poll(lambda: [r for r in rows(driver, "channels") if "active" in r["cls"]], 10, "the call appears")
        seen = time.monotonic()
        check(active[0]["ch"] == "1" and "1-010" in active[0]["cells"][2], "the call on channel 1, group 1-010")
        check(active[0]["cells"][3] == "Fire North" and active[0]["cells"][5] == "20",
              "the group's title and priority from the site's files: " + " | ".join(active[0]["cells"]))
        poll(lambda: "at" in burst_written, 5, "the first burst was written")
        latency = seen - burst_written["at"]
        print("the call appeared %.3f s after its first burst was written" % latency, flush=True)
        check(latency < 1.0, "the call appears within 1 s of its first burst")
        followed = poll(lambda: [r for r in rows(driver, "channels") if "followed" in r["cls"]], 5,
                        "the followed call is marked")
        check(followed[0]["ch"] == "1", "the receiver follows the call on channel 1")
        check(driver.find_element("id", "receiver").text == "AR5000 on channel 1", "the receiver's state")
        checked.set()
        writer.join()
    finally:
        checked.set()
        code = t.end()
        receiver.close()
    check(code == 0, "talvesk ends cleanly when its input does")


HISTORY_SITE = """protocol regular
duration 24
seed 7
site area=1
0.3 idle channel=2 free=2 count=6
2.0 call for=2 channel=1 home=1 group=10 free=2
7.0 call for=2 channel=1 home=1 group=20 free=2
12.0 call for=2 channel=1 home=1 group=30 free=2
17.0 idle channel=2 free=2 count=20
"""


def history(build, folder, driver):
    pcm, calls = generate(build, folder, HISTORY_SITE, "history")
    check(len(calls) == 3, "the generator sent three calls")
    rec = os.path.join(folder, "rec")
    os.makedirs(os.path.join(rec, "0001", "2026-12-26"))
    flac = os.path.join(rec, "0001", "2026-12-26", "call one.flac")
    subprocess.run([os.path.join(build, "ltrgen"), os.path.join(folder, "history.scn"), "--audio", flac,
                    "--duration", "3"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=20)
    with open(os.path.join(folder, "secret.flac"), "wb") as f:
        f.write(open(flac, "rb").read())
    os.symlink(os.path.join(folder, "secret.flac"), os.path.join(rec, "link.flac"))

    port = free_port()
    t = Program(build, folder, {"TRACKWEBPORT": str(port), "TRACKRECORDDIR": rec})
    try:
        check(t.wait_listening() == 200, "on loopback the view needs no token")
        t.write(pcm)  # the whole site at once; the input stays open
        logged = poll(lambda: (lambda s, b: s == 200 and len(json.loads(b)["calls"]) == 3 and json.loads(b)["calls"])(
            *get(port, "/api/calls")[::2]), 20, "the three calls are in the call log")
        # The fixture recording stands in for the first call's.
        db = sqlite3.connect(os.path.join(folder, "calls.db"), timeout=10)
        with db:
            db.execute("UPDATE calls SET recording = ? WHERE call_id = ?", (flac, logged[-1]["call_id"]))
        db.close()
        check(get(port, "/recordings/link.flac")[0] == 404, "a link out of the recordings folder: 404")
        check(get(port, "/recordings/0001/2026-12-26/call%20one.flac")[0] == 200, "a recording in the folder: 200")

        driver.get("http://127.0.0.1:%d/" % port)
        poll(lambda: len(rows(driver, "calls")) == 3, 10, "the history shows the three calls")
        groups = [r["cells"][2] for r in rows(driver, "calls")]
        check(len(set(groups)) == 3, "three groups in the history: " + ", ".join(groups))
        driver.find_element("id", "f-group").send_keys(groups[1])
        driver.find_element("css selector", "#filters button").click()
        poll(lambda: [r["cells"][2] for r in rows(driver, "calls")] == [groups[1]], 10, "the group filter")
        print("ok: the group filter", flush=True)
        driver.find_element("id", "f-group").clear()
        driver.execute_script("document.getElementById('f-to').value = '1990-01-01T00:00';")
        driver.find_element("css selector", "#filters button").click()
        poll(lambda: len(rows(driver, "calls")) == 0, 10, "a time filter before every call")
        print("ok: a time filter before every call", flush=True)
        driver.execute_script("document.getElementById('f-to').value = '';")
        driver.find_element("css selector", "#filters button").click()
        poll(lambda: len(rows(driver, "calls")) == 3, 10, "every call again")

        duration = poll(lambda: driver.execute_script(
            "const a = document.querySelector('#calls audio'); return a && isFinite(a.duration) && a.duration;"),
            10, "the recording's duration")
        check(abs(duration - 3.0) < 0.1, "the audio element reports the recording's duration (%.2f s)" % duration)
        driver.execute_script("document.querySelector('#calls audio').play();")
        poll(lambda: driver.execute_script("return document.querySelector('#calls audio').currentTime > 0;"), 10,
             "the recording plays")
        print("ok: the recording plays", flush=True)
    finally:
        t.end()


MONITOR_SITE = """protocol regular
duration 8
seed 3
site area=1
0.3 idle channel=2 free=2 count=4
2.0 call for=1 channel=1 home=1 group=10 free=2
5.0 idle channel=3 free=1 count=4
"""


def monitor(build, folder, driver):
    pcm, _ = generate(build, folder, MONITOR_SITE, "monitor")
    port = free_port()
    m = Program(build, folder, {"TRACKWEBPORT": str(port)}, "quorvex")
    try:
        check(m.wait_listening() == 200, "the monitor serves its page")
        driver.get("http://127.0.0.1:%d/" % port)
        poll(lambda: driver.find_element("id", "status").text == "Live", 10, "the event stream opens")
        check(driver.find_element("id", "site-title").text == "Bursts by protocol", "the monitor's page")

        def shown():
            return driver.execute_script(
                "const d = document.querySelector('.protocol[data-protocol=regular]');"
                "return d ? {head: d.querySelector('h2').textContent, rows: d.querySelectorAll('tr').length - 1} : null;")
        check(shown() is None, "no bursts before the audio")
        half = len(pcm) // 2 // 2 * 2
        m.write(pcm[:half])
        first = poll(shown, 10, "the regular bursts appear")
        check(first["rows"] > 0 and " good" in first["head"], "regular bursts listed and counted: " + first["head"])
        good = lambda h: int(h.split(": ")[1].split(" good")[0])
        m.write(pcm[half:])
        later = poll(lambda: (lambda v: v if v and good(v["head"]) > good(first["head"]) else None)(shown()), 10,
                     "more bursts as they come, without a reload")
        print("ok: " + first["head"] + ", then " + later["head"], flush=True)
    finally:
        m.end()


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("live", "history", "monitor"):
        print(__doc__)
        return 2
    build, which = sys.argv[1], sys.argv[2]
    missing = [p for p in (CHROMIUM, CHROMEDRIVER) if not os.access(p, os.X_OK)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    if missing:
        print("skipped: not installed: " + ", ".join(missing) + " (tools/setup.sh installs them)")
        return SKIP
    folder = tempfile.mkdtemp(prefix="ltr-web-")
    driver = None
    try:
        driver = browser(os.path.join(folder, "profile"))
        driver.set_page_load_timeout(10)
        {"live": live, "history": history, "monitor": monitor}[which](build, folder, driver)
        return 0
    except Failed as e:
        print("FAILED:", e, flush=True)
        err = os.path.join(folder, "talvesk.err")
        if os.path.exists(err):
            print(open(err, errors="replace").read())
        return 1
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

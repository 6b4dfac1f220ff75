#!/usr/bin/python3
"""Collects the calls of many trackers from one MQTT broker into PostgreSQL.

Every tracker publishes its events under PREFIX/SITE/... (TRACKMQTT); this
subscribes to TOPIC (default ltr/#) at QoS 1 with a lasting session, so the
broker keeps what arrives while the collector is away, and writes one row a
finished call (its call_end) to the table "calls", made when missing. A call
is known by its source (the topic before SITE/calls, one a receiver) and its
call_id, so one delivered twice is one row. The receiver events that tuned to
a call mark it followed.

The subscriber is Debian's mosquitto_sub (mosquitto-clients); the database is
reached with psycopg2 (python3-psycopg2). Values go to PostgreSQL as query
parameters only.

Usage: collect_calls.py --broker HOST[:PORT] --dsn "dbname=ltr host=..." [--topic ltr/#]
                        [--client-id ltr-collector] [--exit-idle SECONDS]
"""
import argparse
import json
import os
import select
import signal
import subprocess
import sys
import time

import psycopg2

SCHEMA = """
CREATE TABLE IF NOT EXISTS calls (
  source          text NOT NULL,
  call_id         text NOT NULL,
  site            text NOT NULL,
  site_title      text,
  channel         integer NOT NULL,
  frequency       text,
  frequency_hz    bigint,
  target_kind     text,
  target_id       integer,
  target_text     text,
  target_title    text,
  target_priority integer,
  radio_id        integer,
  radio_text      text,
  radio_title     text,
  radio_priority  integer,
  priority        integer,
  start_time      timestamptz NOT NULL,
  end_time        timestamptz NOT NULL,
  duration_s      double precision NOT NULL,
  followed        boolean NOT NULL DEFAULT false,
  recording       text,
  PRIMARY KEY (source, call_id)
);
CREATE INDEX IF NOT EXISTS calls_by_target ON calls (target_id, start_time);
CREATE INDEX IF NOT EXISTS calls_by_start ON calls (start_time);
"""

INSERT = """
INSERT INTO calls (source, call_id, site, site_title, channel, frequency, frequency_hz,
                   target_kind, target_id, target_text, target_title, target_priority,
                   radio_id, radio_text, radio_title, radio_priority, priority,
                   start_time, end_time, duration_s, followed, recording)
VALUES (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s)
ON CONFLICT (source, call_id) DO UPDATE SET followed = calls.followed OR EXCLUDED.followed
"""

FOLLOWED = "UPDATE calls SET followed = true WHERE source = %s AND call_id = %s"

# Calls tuned to but not ended yet, per source: bounded, the oldest go.
MOST_TUNED = 10000


def party(event, key, with_kind):
    p = event.get(key)
    if not isinstance(p, dict):
        return [None] * (5 if with_kind else 4)
    values = [p.get("id"), p.get("text"), p.get("title"), p.get("priority")]
    return [p.get("kind")] + values if with_kind else values


def row(source, e):
    recording = e.get("recording")
    return ([source, e["call_id"], e["site"], e.get("site_title"), e["channel"], e.get("frequency"),
             e.get("frequency_hz")] + party(e, "target", True) + party(e, "radio", False) +
            [e.get("priority"), e["start_time"], e["time"], e["duration_s"], False,
             recording if isinstance(recording, str) else None])


class Collector:
    def __init__(self, dsn):
        self.dsn = dsn
        self.db = None
        self.tuned = {}  # (source, call_id) -> True, in order of arrival
        self.written = 0

    def connect(self):
        while self.db is None:
            try:
                self.db = psycopg2.connect(self.dsn)
                with self.db, self.db.cursor() as c:
                    c.execute(SCHEMA)
            except psycopg2.Error as e:
                self.db = None
                print("collect_calls: PostgreSQL: %s; trying again" % str(e).strip(), file=sys.stderr, flush=True)
                time.sleep(2)

    # One statement in its own transaction; a lost connection is made again
    # and the statement tried once more.
    def run(self, sql, values):
        for _ in range(2):
            self.connect()
            try:
                with self.db, self.db.cursor() as c:
                    c.execute(sql, values)
                return True
            except psycopg2.OperationalError as e:
                print("collect_calls: PostgreSQL: %s" % str(e).strip(), file=sys.stderr, flush=True)
                self.db = None
            except psycopg2.Error as e:  # this event, not the connection
                print("collect_calls: event not stored: %s" % str(e).strip(), file=sys.stderr, flush=True)
                return False
        return False

    def take(self, topic, payload):
        levels = topic.split("/")
        if len(levels) < 3:
            return
        source = "/".join(levels[:-2])
        try:
            e = json.loads(payload)
        except ValueError:
            print("collect_calls: %s: not a JSON event" % topic, file=sys.stderr, flush=True)
            return
        if not isinstance(e, dict):
            return
        kind = e.get("type")
        if kind == "receiver" and e.get("state") == "tuned" and isinstance(e.get("call_id"), str):
            key = (source, e["call_id"])
            self.tuned[key] = True
            if len(self.tuned) > MOST_TUNED:
                self.tuned.pop(next(iter(self.tuned)))
            self.run(FOLLOWED, key)  # a call already stored
        elif kind == "call_end":
            try:
                values = row(source, e)
            except KeyError as missing:
                print("collect_calls: %s: a call_end without %s" % (topic, missing), file=sys.stderr, flush=True)
                return
            values[20] = self.tuned.pop((source, e["call_id"]), False)
            if self.run(INSERT, values):
                self.written += 1


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    a.add_argument("--broker", required=True, help="HOST[:PORT] of the MQTT broker (port 1883 by default)")
    a.add_argument("--topic", default="ltr/#", help="what to subscribe to (default ltr/#)")
    a.add_argument("--dsn", required=True, help='the PostgreSQL connection, e.g. "dbname=ltr host=db user=ltr"')
    a.add_argument("--client-id", default="ltr-collector", help="the lasting MQTT session's name")
    a.add_argument("--exit-idle", type=float, default=0,
                   help="end after this many seconds without a message (default: never)")
    o = a.parse_args()
    host, _, port = o.broker.rpartition(":") if ":" in o.broker else (o.broker, "", "1883")
    if not port.isdigit() or not 0 < int(port) < 65536 or not host:
        a.error("--broker %s: expected HOST or HOST:PORT" % o.broker)

    collector = Collector(o.dsn)
    collector.connect()
    # No shell: each value is one argument.
    sub = subprocess.Popen(["mosquitto_sub", "-h", host, "-p", port, "-t", o.topic, "-q", "1", "-v", "-c",
                            "-i", o.client_id], stdout=subprocess.PIPE)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    pending = b""
    try:
        while True:
            ready, _, _ = select.select([sub.stdout], [], [], o.exit_idle if o.exit_idle > 0 else None)
            if not ready:
                break
            data = os.read(sub.stdout.fileno(), 65536)
            if not data:
                break
            pending += data
            *lines, pending = pending.split(b"\n")
            for line in lines:
                topic, _, payload = line.decode("utf-8", "replace").partition(" ")
                collector.take(topic, payload)
    except KeyboardInterrupt:
        pass
    finally:
        sub.terminate()
        sub.wait()
        print("collect_calls: %d calls stored" % collector.written, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())

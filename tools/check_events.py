#!/usr/bin/python3
"""Validates an event stream (one JSON object a line) against the schema.

Usage: tools/check_events.py SCHEMA EVENTS
Every line must be one object the schema accepts. A file may hold several
runs, each starting at seq 1; within a run seq must rise. A seq that skips
ahead is events lost (a full disk, a reader that fell behind): said on
stderr and counted, not a fault. Within a run every call_id starts once,
its updates and end follow on the same channel with the start's time, the
end's duration_s is its time less start_time to the millisecond, and a
receiver tuned to a call names one that is open; after events were lost a
call whose start is missing is not a fault. Exit 0 when every line is sound;
else each fault on stderr.
"""
import datetime
import json
import sys

import jsonschema


def milliseconds(text):
    t = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
    return round(t.timestamp() * 1000)


class Calls:
    """The calls of one run, by call_id: what their later events must agree with."""

    def __init__(self):
        self.open = {}  # call_id: (channel, start_time)
        self.ended = set()
        self.count = 0
        self.lost = False  # events were lost: a call's start may be among them

    def check(self, event):
        """The faults of one schema-valid event, as texts."""
        kind = event["type"]
        call_id = event.get("call_id")
        if kind == "receiver":
            if call_id is not None and call_id not in self.open and not self.lost:
                return [f"receiver tuned to call {call_id}, which is not open"]
            return []
        if not kind.startswith("call_"):
            return []
        faults = []
        if kind == "call_start":
            if call_id in self.open or call_id in self.ended:
                return [f"call {call_id} starts again"]
            if event["start_time"] != event["time"]:
                faults.append(f"call {call_id}: start_time {event['start_time']} is not the start's time")
            self.open[call_id] = (event["channel"], event["start_time"])
            self.count += 1
            return faults
        if call_id not in self.open:
            if call_id in self.ended:
                return [f"{kind} of call {call_id} after its end"]
            if self.lost:
                return []
            return [f"{kind} of call {call_id}, which never started"]
        channel, start = self.open[call_id]
        if event["channel"] != channel:
            faults.append(f"call {call_id} moved from channel {channel} to {event['channel']}")
        if event["start_time"] != start:
            faults.append(f"call {call_id}: start_time {event['start_time']} after {start}")
        if kind == "call_end":
            del self.open[call_id]
            self.ended.add(call_id)
            want = milliseconds(event["time"]) - milliseconds(start)
            if round(event["duration_s"] * 1000) != want:
                faults.append(f"call {call_id}: duration_s {event['duration_s']}, but {want / 1000:.3f} s from its start")
        return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    faults = 0
    lines = 0
    runs = 0
    lost = 0
    last = None  # the seq of the run's last sound line
    calls = Calls()
    calls_total = 0
    unended = 0
    with open(argv[2], encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            lines += 1
            try:
                event = json.loads(line)
            except json.JSONDecodeError as e:
                print(f"line {number}: not JSON: {e}", file=sys.stderr)
                faults += 1
                continue
            valid = True
            for error in validator.iter_errors(event):
                print(f"line {number}: {error.json_path}: {error.message}", file=sys.stderr)
                faults += 1
                valid = False
            seq = event.get("seq") if isinstance(event, dict) else None
            if not isinstance(seq, int) or isinstance(seq, bool):
                continue  # the schema has said so
            if seq == 1 or last is None:
                runs += 1
                last = 0
                calls_total += calls.count
                unended += len(calls.open)
                calls = Calls()
            if seq <= last:
                print(f"line {number}: seq {seq} after {last}", file=sys.stderr)
                faults += 1
                continue
            if seq > last + 1:
                print(f"line {number}: seq {seq} after {last}: {seq - last - 1} events lost", file=sys.stderr)
                lost += seq - last - 1
                calls.lost = True
            last = seq
            if valid:
                for fault in calls.check(event):
                    print(f"line {number}: {fault}", file=sys.stderr)
                    faults += 1
    calls_total += calls.count
    unended += len(calls.open)
    if lines == 0:
        print("no events", file=sys.stderr)
        faults += 1
    summary = f"{lines} events, {faults} faults"
    if runs > 1:
        summary += f", {runs} runs"
    if lost:
        summary += f", {lost} lost"
    if calls_total:
        summary += f", {calls_total} calls"
    if unended:
        summary += f", {unended} without an end"
    print(summary)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

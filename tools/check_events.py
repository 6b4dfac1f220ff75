#!/usr/bin/python3
"""Validates an event stream (one JSON object a line) against the schema.

Usage: tools/check_events.py SCHEMA EVENTS
Every line must be one object the schema accepts. A file may hold several
runs, each starting at seq 1; within a run seq must rise. A seq that skips
ahead is events lost (a full disk, a reader that fell behind): said on
stderr and counted, not a fault. Exit 0 when every line is sound; else each
fault on stderr.
"""
import json
import sys

import jsonschema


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
    with open(argv[2], encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            lines += 1
            try:
                event = json.loads(line)
            except json.JSONDecodeError as e:
                print(f"line {number}: not JSON: {e}", file=sys.stderr)
                faults += 1
                continue
            for error in validator.iter_errors(event):
                print(f"line {number}: {error.json_path}: {error.message}", file=sys.stderr)
                faults += 1
            seq = event.get("seq") if isinstance(event, dict) else None
            if not isinstance(seq, int) or isinstance(seq, bool):
                continue  # the schema has said so
            if seq == 1 or last is None:
                runs += 1
                last = 0
            if seq <= last:
                print(f"line {number}: seq {seq} after {last}", file=sys.stderr)
                faults += 1
                continue
            if seq > last + 1:
                print(f"line {number}: seq {seq} after {last}: {seq - last - 1} events lost", file=sys.stderr)
                lost += seq - last - 1
            last = seq
    if lines == 0:
        print("no events", file=sys.stderr)
        faults += 1
    summary = f"{lines} events, {faults} faults"
    if runs > 1:
        summary += f", {runs} runs"
    if lost:
        summary += f", {lost} lost"
    print(summary)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

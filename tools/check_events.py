#!/usr/bin/python3
"""Validates an event stream (one JSON object a line) against the schema.

Usage: tools/check_events.py SCHEMA EVENTS
Every line must be one object the schema accepts, and seq must count 1, 2,
3, ... without a gap. Exit 0 when all is well; else each fault on stderr.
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
            if isinstance(event, dict) and event.get("seq") != number:
                print(f"line {number}: seq {event.get('seq')}, expected {number}", file=sys.stderr)
                faults += 1
    if lines == 0:
        print("no events", file=sys.stderr)
        faults += 1
    print(f"{lines} events, {faults} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

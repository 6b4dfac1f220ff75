#!/usr/bin/env python3
"""Prints the figures tools/quality/figures.sh wrote: 90 % points interpolated
between the Eb/N0 steps, beside the ideal detector's, and the frame counts.

  tools/quality/figures.py OUT_DIR
"""
import csv
import glob
import math
import os
import sys


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def ninety(rs, column):
    """Eb/N0 where `column` first reaches 0.9, linear between the steps."""
    prev = None
    for r in rs:
        e, f = float(r["ebn0_db"]), float(r[column])
        if f >= 0.9:
            if prev is None:
                return e
            return prev[0] + (0.9 - prev[1]) * (e - prev[0]) / (f - prev[1])
        prev = (e, f)
    return math.nan


def each(out, prefix):
    for path in sorted(glob.glob(os.path.join(out, prefix + "_*.csv"))):
        yield os.path.basename(path)[len(prefix) + 1:-4], path


def gaps(out, prefix):
    """The 90 % point of each sweep, the ideal detector's, and the gap."""
    for name, path in each(out, prefix):
        rs = rows(path)
        s, i = ninety(rs, "fraction"), ninety(rs, "ideal")
        print(f"  {name:24s} {s:6.2f} {i:6.2f} {s - i:6.2f}")


def gap(path):
    rs = rows(path)
    return ninety(rs, "fraction") - ninety(rs, "ideal")


def seeded(out):
    """Each continuous sweep's gap with seed 1 and the other seeds, and their mean."""
    for name, path in each(out, "cont"):
        others = sorted(glob.glob(os.path.join(out, f"seed_{name}_*.csv")))
        if not others:
            continue
        g = [gap(path)] + [gap(p) for p in others]
        print(f"  {name:24s} {' '.join(f'{x:5.2f}' for x in g)}   mean {sum(g) / len(g):5.2f}")


def acquired(a):
    """An acquire run's first frames, all frames and frames never sent."""
    return (f"first {100 * float(a['first_fraction']):6.2f} %  all {100 * float(a['fraction']):6.2f} %"
            f"  never sent {a['unsent']}")


def main(out):
    print("continuous streams: 90 % point, the ideal's, the gap (dB)")
    gaps(out, "cont")
    print("continuous streams, the gap with seeds 1 to 4 and its mean (dB)")
    seeded(out)
    print("false frames (never sent) and frames decoded per 10,000 sent at 4 / 6 / 8 dB")
    for name, path in each(out, "false"):
        rs = rows(path)
        print(f"  {name:24s} false {'/'.join(r['unsent'] for r in rs):12s} decoded {'/'.join(r['decoded'] for r in rs)}")
    print("site's bit rate and transmit filter: continuous 90 % point (gap), first frames at 12 dB")
    for name, path in each(out, "rate"):
        rs = rows(path)
        s, i = ninety(rs, "fraction"), ninety(rs, "ideal")
        first = os.path.join(out, "first12_" + name + ".csv")
        tail = acquired(rows(first)[0]) if os.path.exists(first) else ""
        print(f"  {name:24s} {s:6.2f} ({s - i:4.2f})  {tail}")
    print("first frames, clean audio with voice at the data's level")
    for name, path in each(out, "firstclean"):
        print(f"  {name:24s} {acquired(rows(path)[0])}")
    print("isolated 4-frame transmissions with voice: 90 % point, the ideal's, the gap (dB)")
    gaps(out, "iso")
    print("10 h soaks: false frames")
    for name, path in each(out, "soak"):
        a = rows(path)[0]
        print(f"  {name:24s} {a['false_decodes']}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: tools/quality/figures.py OUT_DIR")
    main(sys.argv[1])

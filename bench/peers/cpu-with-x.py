#!/usr/bin/env python3
"""CPU of each program plus its X server's on a steady stream, beside the
best GUI peer's, from a side-by-side run.

    bench/peers/cpu-with-x.py OUT

A program that hands its drawing to the X server pays there, and the
user's machine pays both; so a GUI terminal's cost is the two together.
Reads OUT/115k and OUT/921k (see side-by-side.sh). Per program and rate:
the median over the runs of program + X (the runs in brackets), its parts'
medians, and its ratio to the best (lowest) GUI peer's median.
"""
import json
import os
import statistics
import sys

GUI_PEERS = ('cutecom', 'gtkterm')
RATES = (('115k', '115200'), ('921k', '921600'))


def runs(path):
    found = {}
    if os.path.exists(path):
        for line in open(path):
            r = json.loads(line)
            if isinstance(r.get('paced_cpu_pct'), (int, float)):
                found.setdefault(r['peer'], []).append(r)
    return found


out = sys.argv[1]
print('| program | rate | program + X % | [runs] | program % | X % | to the best GUI peer |')
print('|---|---|---|---|---|---|---|')
for folder, rate in RATES:
    found = runs(os.path.join(out, folder, 'results.jsonl'))
    total = {p: [r['paced_cpu_pct'] + (r.get('paced_x_cpu_pct') or 0) for r in rs]
             for p, rs in found.items()}
    best = [statistics.median(total[p]) for p in GUI_PEERS if p in total]
    best = min(best) if best else None
    for peer, rs in found.items():
        both = statistics.median(total[peer])
        own = statistics.median(r['paced_cpu_pct'] for r in rs)
        x = statistics.median((r.get('paced_x_cpu_pct') or 0) for r in rs)
        ratio = f'{both / best:.2f}' if best else '-'
        listed = ', '.join(f'{v:.2f}' for v in total[peer])
        print(f'| {peer} | {rate} | {both:.2f} | [{listed}] | {own:.2f} | {x:.2f} | {ratio} |')

#!/usr/bin/env python3
"""What Kervalo drew in each paced round, beside the CPU the round cost.

    bench/peers/draw-stats.py DIR [DIR...]

DIR holds a harness run (results.jsonl and NAME-RUN.stderr) of a Kervalo
build started with KERVALO_STATS=1, as peers-with-builds.py starts it: the
program then prints its counts once a second on standard error. Per round,
the seconds of the paced stream (characters shown, less than three times
the paced rate) give the means a second of: frames, frames that answered a
change at once, rows drawn, paints of the area 96 pixel rows high or more,
clears shown, scroll-bar paints and bands, the program's user and system
CPU in ms, its waits and preemptions, the share of seconds its window
was active, and the widget that held the keys. Two rounds that cost differently
show here whether they drew differently.
"""
import json
import os
import re
import statistics
import sys

FIELDS = ('frames', 'reply', 'rows', 'tall', 'clears', 'bar', 'bands', 'user', 'sys',
          'waits', 'preempted', 'active')


def seconds(path, rate):
    found = []
    for line in open(path, errors='replace'):
        if not line.startswith('stats '):
            continue
        s = {k: float(v) for k, v in re.findall(r'(\w+)=([\d.]+)\b', line)}
        s['focus'] = (re.findall(r'focus=(\S+)', line) or ['-'])[0]
        if 0 < s.get('chars', 0) < 3 * rate:
            found.append(s)
    # The first and the last second are only partly in the stream.
    return found[1:-1]


print('| round | program % | X % | ' + ' | '.join(f'{f}/s' for f in FIELDS) + ' | focus |')
print('|---' * (len(FIELDS) + 4) + '|')
for folder in sys.argv[1:]:
    results = os.path.join(folder, 'results.jsonl')
    if not os.path.exists(results):
        continue
    for line in open(results):
        r = json.loads(line)
        rate = r.get('params', {}).get('paced_rate', 11520)
        err = os.path.join(folder, f"{r['peer']}-{r['run']}.stderr")
        if not os.path.exists(err) or not isinstance(r.get('paced_cpu_pct'), (int, float)):
            continue
        secs = seconds(err, rate)
        if not secs:
            continue
        means = [statistics.mean(s.get(f, 0) for s in secs) for f in FIELDS]
        name = f"{os.path.basename(os.path.normpath(folder))}/{r['peer']}-{r['run']}"
        print(f"| {name} | {r['paced_cpu_pct']:.2f} | {r.get('paced_x_cpu_pct') or 0:.2f} | "
              + ' | '.join(f'{m:.1f}' for m in means)
              + f" | {statistics.mode(s['focus'] for s in secs)} |")

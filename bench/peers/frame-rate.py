#!/usr/bin/env python3
"""How often each program puts a frame on the X server while it shows a
steady stream, and how far apart its frames are.

    bench/peers/frame-rate.py OUT [--rate B/S] [NAME=BINARY | PEER]...

A GUI terminal pays for its display per frame, not per byte, so its CPU
figure only compares with another's at a like frame rate; and the gap
between frames is about the longest a byte waits to be shown. Each program
runs once under the shared harness's paced phase (its Xvfb, its line);
after 8 s, `strace` records the program's writes to the X server for
5 s. A frame is a run of those writes less than 5 ms apart: Qt sends a
sync and then the image, GTK one batch.

Needs `strace` besides the harness's own packages (see README.md).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = os.environ.get('PEERS_HARNESS',
                         os.path.join(HERE, '..', '..', '..', 'shared', 'bench', 'peers'))
GAP = 0.005      # writes closer than this belong to one frame
SETTLE = 8.0     # start, window and the first seconds of the stream
CAPTURE = 5.0

args = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
args.add_argument('out')
args.add_argument('--rate', type=int, default=11520)
args.add_argument('programs', nargs='+')
opts = args.parse_args()
os.makedirs(opts.out, exist_ok=True)
peers_file = os.path.join(opts.out, 'peers.json')
subprocess.run([sys.executable, os.path.join(HERE, 'peers-with-builds.py'),
                os.path.join(HARNESS, 'peers.json'), peers_file] + opts.programs, check=True)


def program_pid(parent):
    """The program the harness started: its child that is not Xvfb or a shell."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        found = subprocess.run(['pgrep', '-l', '-P', str(parent)],
                               capture_output=True, text=True).stdout.split('\n')
        for line in filter(None, found):
            pid, name = line.split(None, 1)
            if name not in ('Xvfb', 'sh', 'xdotool', 'sleep', 'timeout'):
                return int(pid)
        time.sleep(0.2)
    return None


def frames(trace):
    """Start times of the frames in an `strace -tt` record of writev calls."""
    starts, last = [], None
    for line in open(trace):
        m = re.search(r'(\d+):(\d+):(\d+\.\d+) writev\(', line)
        if not m:
            continue
        t = int(m[1]) * 3600 + int(m[2]) * 60 + float(m[3])
        if last is None or t - last >= GAP:
            starts.append(t)
        last = t
    return starts


print('| program | frames/s | median gap ms | largest gap ms |')
print('|---|---|---|---|')
for name in (p.split('=', 1)[0] for p in opts.programs):
    bench = subprocess.Popen(
        [sys.executable, os.path.join(HARNESS, 'serbench.py'), name, '--peers', peers_file,
         '--runs', '1', '--out', os.path.join(opts.out, 'runs'), '--phases', 'paced',
         '--paced-rate', str(opts.rate), '--paced-secs', '20'],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pid = program_pid(bench.pid)
    trace = os.path.join(opts.out, name + '.strace')
    if pid:
        time.sleep(SETTLE)
        subprocess.run(['timeout', '-s', 'INT', str(CAPTURE), 'strace', '-f', '-tt',
                        '-e', 'trace=writev', '-o', trace, '-p', str(pid)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bench.wait(timeout=300)
    starts = frames(trace) if pid and os.path.exists(trace) else []
    if len(starts) < 2:
        print(f'| {name} | no frames recorded | | |')
        continue
    gaps = [1000 * (b - a) for a, b in zip(starts, starts[1:])]
    rate = (len(starts) - 1) / (starts[-1] - starts[0])
    print(f'| {name} | {rate:.1f} | {statistics.median(gaps):.0f} | {max(gaps):.0f} |')

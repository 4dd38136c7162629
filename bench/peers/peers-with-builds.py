#!/usr/bin/env python3
"""The shared harness's peers plus one entry per Kervalo build.

    peers-with-builds.py SHARED-PEERS.json OUT.json [NAME=BINARY | PEER]...

Each NAME=BINARY becomes the entry NAME, and NAME-noclear, which unticks
T_AutoClear after start. Arguments without '=' (peer names) are skipped.
"""
import json
import os
import shlex
import sys

peers = json.load(open(sys.argv[1]))
for arg in sys.argv[3:]:
    if '=' not in arg:
        continue
    name, binary = arg.split('=', 1)
    # The program prints what it draws each second (draw-stats.py reads it).
    cmd = "sh -c 'KERVALO_STATS=1 KERVALO_COM1={PORT} exec %s'" % shlex.quote(os.path.abspath(binary))
    peers[name] = {'cmd': cmd, 'gui': True, 'log': False}
    peers[name + '-noclear'] = dict(peers[name], after_start=(
        'W=$(xdotool search --sync --onlyvisible --pid {PID} | head -1); sleep 0.3; '
        'xdotool mousemove --window $W 19 235 click 1'))
json.dump(peers, open(sys.argv[2], 'w'), indent=1)

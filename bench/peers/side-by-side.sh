#!/bin/sh
# Kervalo builds and peer terminals on the same simulated line, interleaved
# round by round so that all share the machine's state; see README.md.
#
#   bench/peers/side-by-side.sh OUT RUNS NAME=BINARY... [PEER...]
#
# Each NAME=BINARY is a Kervalo build, also run with automatic clearing off
# as NAME-noclear; each PEER is a name from the shared harness's peers.json.
set -eu
HARNESS=${PEERS_HARNESS:-$(cd "$(dirname "$0")/../../.." && pwd)/shared/bench/peers}
OUT=$1
RUNS=$2
shift 2
mkdir -p "$OUT/115k" "$OUT/921k" "$OUT/noclear"

builds=
peers=
for arg in "$@"; do
    case $arg in
    *=*) builds="$builds ${arg%%=*}" ;;
    *) peers="$peers $arg" ;;
    esac
done

python3 "$(dirname "$0")/peers-with-builds.py" "$HARNESS/peers.json" "$OUT/peers.json" "$@"

# bench PEER DIR SERBENCH-OPTIONS...
bench() {
    peer=$1
    dir=$2
    shift 2
    timeout 600 python3 "$HARNESS/serbench.py" "$peer" --peers "$OUT/peers.json" --runs 1 \
        --out "$OUT/$dir" "$@" >>"$OUT/run.log" 2>&1 || echo "$peer: exit $?" >>"$OUT/run.log"
}

for _ in $(seq "$RUNS"); do
    uptime >>"$OUT/uptime.log"
    for p in $builds $peers; do
        bench "$p" 115k --phases idle,paced,burst
    done
    for p in $builds $peers; do
        # picocom draws nothing; its figure at 115200 is the floor.
        [ "$p" = picocom ] || bench "$p" 921k --phases paced --paced-rate 92160 --paced-secs 15
    done
    for b in $builds; do
        bench "$b-noclear" noclear --phases burst
    done
done
uptime >>"$OUT/uptime.log"
for d in 115k 921k noclear; do
    echo "## $d"
    python3 "$HARNESS/summarize.py" "$OUT/$d/results.jsonl"
done >"$OUT/summary.md"
echo "## CPU with the X server" >>"$OUT/summary.md"
python3 "$(dirname "$0")/cpu-with-x.py" "$OUT" >>"$OUT/summary.md"
cat "$OUT/summary.md"

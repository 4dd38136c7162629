#!/usr/bin/env bash
# Installs what is missing, builds and starts Kervalo; arguments go to the program.
#
#   scripts/run.sh [OPTIONS]               COM1 is a private echo line (--demo):
#                                          what you send comes back
#   scripts/run.sh --real-ports [OPTIONS]  COM1 … COM16 are this machine's serial ports
#
# For example: scripts/run.sh --real-ports -p 1=/dev/ttyUSB0
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

program=build/release/src/kervalo
if [ "${1:-}" = "--real-ports" ]; then
    shift
    exec "$program" "$@"
fi
echo "COM1 is a private echo line; it ends with the program."
echo "For real serial ports: scripts/run.sh --real-ports"
exec "$program" --demo "$@"

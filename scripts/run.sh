#!/usr/bin/env bash
# Installs what is missing, builds and starts Kervalo.
#
#   scripts/run.sh               COM1 is a bundled echo device: what you send comes back
#   scripts/run.sh --real-ports  COM1 … COM16 are this machine's serial ports
#
# To map ports yourself, set KERVALO_COM1 … KERVALO_COM16 to device paths and
# use --real-ports.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

bin=build/release
if [ "${1:-}" = "--real-ports" ]; then
    exec "$bin/src/kervalo"
fi
echo "COM1 is a virtual echo device; it ends with the program."
echo "For real serial ports: scripts/run.sh --real-ports"
exec "$bin/tools/kervalo-echo-device" "$bin/src/kervalo"

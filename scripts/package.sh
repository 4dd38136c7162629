#!/usr/bin/env bash
# Builds the Debian package of Kervalo and prints its path.
#
#   scripts/package.sh [--build-dir DIR] [--out-dir DIR]
#
# DIR defaults: build/package for the optimised build, dist for the .deb, which
# is left there alone (older kervalo_*.deb files in it are removed).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
out=dist
while [ $# -gt 0 ]; do
    case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --out-dir) out=$2; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--out-dir DIR]" >&2; exit 2 ;;
    esac
done

scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kervalo

rm -f "$build"/kervalo_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
mkdir -p "$out"
rm -f "$out"/kervalo_*.deb
deb=$(ls "$build"/kervalo_*.deb)
mv "$deb" "$out/"
echo "$out/$(basename "$deb")"

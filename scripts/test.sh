#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer build, and runs
# every test in both. The last lines are CTest's summary of the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

jobs=$(nproc)
for preset in asan dev; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done

# Sanitizer build first, so that the run ends on the normal build's summary.
ctest --preset asan -j "$jobs"
ctest --preset dev -j "$jobs"

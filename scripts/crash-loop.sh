#!/usr/bin/env bash
# The randomized crash loop: kills the app at random moments after a click,
# restarts it, and compares what it restores with what each simulated
# console works. Opt-in; it takes a few minutes for 200 runs.
#
#   scripts/crash-loop.sh [RUNS] [SEED]      (defaults: 200 runs, a random seed)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-2}"
[ -f "$BUILD_DIR/CMakeCache.txt" ] || make configure
cmake --build "$BUILD_DIR" -j "$JOBS" --target kestrun-crash-loop
exec "$BUILD_DIR/tests/kestrun-crash-loop" "${1:-200}" ${2:+"$2"}

#!/usr/bin/env bash
# The randomized crash loop: kills the app at random moments after a click,
# restarts it, and compares what it restores with what each simulated
# console works. Opt-in; it takes a few minutes for 200 runs.
#
#   scripts/crash-loop.sh [RUNS] [SEED] [OPTIONS]  (defaults: 200 runs, a random seed)
#
# OPTIONS, for the scenario with exits held by the console: --held-only,
# --dead-ms N (how long the app stays dead), --size N (the entry's size),
# --fractional (three exit pairs share the entry), --partial-fills and
# --children-with-partial-fills (the console's).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-2}"
[ -f "$BUILD_DIR/CMakeCache.txt" ] || make configure
cmake --build "$BUILD_DIR" -j "$JOBS" --target kestrun-crash-loop
[ $# -eq 0 ] && set -- 200
exec "$BUILD_DIR/tests/kestrun-crash-loop" "$@"

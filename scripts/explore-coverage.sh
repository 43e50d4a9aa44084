#!/bin/sh
# Sums gcov's branch counts over the trade loop's sources after a run of
# kestrun-explore built with -DKESTRUN_EXPLORE_COVERAGE=ON.
#   scripts/explore-coverage.sh BUILD_DIR
set -e
build=${1:?usage: scripts/explore-coverage.sh BUILD_DIR}
objects=$(find "$build" -path '*kestrun_trading.dir*' -name '*.gcda' | sort)
[ -n "$objects" ] || { echo "no coverage data under $build"; exit 0; }
gcov -b -n $objects 2>/dev/null | awk '
  /^File / { file = $2; gsub(/\047/, "", file) }
  /^Branches executed:/ { next }
  /^Taken at least once:/ {
    if (file !~ /\/trading\/[^\/]*\.cpp$/) next
    split($0, a, ":"); split(a[2], b, "% of ");
    total += b[2]; taken += b[1] * b[2] / 100
    n = file; sub(/.*\//, "", n)
    printf "  %-24s %6.1f%% of %d branches taken\n", n, b[1], b[2]
  }
  END { if (total > 0) printf "trade loop: %d of %d branches taken (%.1f%%)\n", taken, total, 100 * taken / total }'

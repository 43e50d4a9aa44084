#!/usr/bin/env bash
# Sets what the real program writes on the wire beside what @stoqey/ib writes
# for the same requests with the same values, field by field. Builds nothing.
#
#   tests/interop/compare.sh PATH/TO/kestrun-sim PATH/TO/kestrun [OUT_DIR]
#
# A fresh kestrun-sim runs with two copies of capture_proxy.mjs in front of
# it. The program (kestrun --script program_flows.kestrun, offscreen, with a
# settings store and logs of its own) trades through the first proxy: every
# order type it sends, its exits, a re-price, cancels and OFF.
# replay_with_library.mjs then sends every captured request again through
# the library via the second proxy. compare_captures.mjs reads both captures
# value by value; last, a copy of our capture with the first order's action
# and limit price swapped must be reported as different, or the comparison
# itself is broken.
#
# Captures, logs and the comparison go to OUT_DIR (default: a new temporary
# folder). Node modules as for run.sh (npm ci here, or INTEROP_NODE_DIR).
# Exit status: 0 when every value matches and the swapped copy is caught,
# 1 otherwise, 2 for bad usage.

set -u

[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 PATH/TO/kestrun-sim PATH/TO/kestrun [OUT_DIR]" >&2; exit 2; }
sim=$1
app=$2
out=${3:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
port=${INTEROP_PORT:-17496}
mkdir -p "$out/home" "$out/jts" || exit 2
for f in "$sim" "$app"; do
  [ -x "$f" ] || { echo "compare.sh: not an executable: $f" >&2; exit 2; }
done
node_dir=${INTEROP_NODE_DIR:-$here}
[ -d "$node_dir/node_modules/@stoqey/ib" ] || { echo "compare.sh: run 'npm ci' in $here first" >&2; exit 2; }
if [ "$node_dir" != "$here" ]; then
  cp "$here/replay_with_library.mjs" "$here/request_fields.mjs" "$node_dir/" || exit 2
fi

pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap stop_all EXIT
trap 'exit 130' INT TERM

timeout 200 "$sim" --ports "$port" --seed 1 >"$out/sim.log" 2>&1 </dev/null &
pids+=($!)
timeout 200 node "$here/capture_proxy.mjs" --listen $((port + 1)) --target "$port" --out "$out/ours.jsonl" --seconds 180 >"$out/proxy-ours.log" 2>&1 &
pids+=($!)
timeout 200 node "$here/capture_proxy.mjs" --listen $((port + 2)) --target "$port" --out "$out/theirs.jsonl" --seconds 180 >"$out/proxy-theirs.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "Press Ctrl-C" "$out/sim.log" && grep -q "capture_proxy:" "$out/proxy-ours.log" &&
    grep -q "capture_proxy:" "$out/proxy-theirs.log" && break
  sleep 0.1
done

# The ES month the console always lists: the quarterly month after the next
# one (the next one may be on its last trading day).
month=$((10#$(date +%m)))
year=$(date +%Y)
quarter=$(( (month + 2) / 3 * 3 + 3 ))
if [ "$quarter" -gt 12 ]; then quarter=$((quarter - 12)); year=$((year + 1)); fi
expiry=$(printf "%04d%02d" "$year" "$quarter")

sed -e "s/@PORT@/$((port + 1))/" -e "s/@EXPIRY@/$expiry/" "$here/program_flows.kestrun" >"$out/program_flows.kestrun"
KESTRUN_HOME="$out/home" KESTRUN_JTS_DIR="$out/jts" QT_QPA_PLATFORM=offscreen \
  timeout 150 "$app" --script "$out/program_flows.kestrun" >"$out/ours.log" 2>&1 ||
  { echo "compare.sh: the program's script failed; see $out/ours.log" >&2; exit 1; }
timeout 60 node "$node_dir/replay_with_library.mjs" --port $((port + 2)) --capture "$out/ours.jsonl" >"$out/theirs.log" 2>&1 ||
  { echo "compare.sh: the library's replay failed; see $out/theirs.log" >&2; exit 1; }

node "$here/compare_captures.mjs" "$out/ours.jsonl" "$out/theirs.jsonl" | tee "$out/comparison.txt"
rc=${PIPESTATUS[0]}

# The comparison must catch a fault: the first order with its action and
# limit price swapped.
node -e '
  const fs = require("fs");
  const lines = fs.readFileSync(process.argv[1], "utf8").split("\n");
  const i = lines.findIndex((l) => l && JSON.parse(l).fields && JSON.parse(l).fields[0] === "3");
  const m = JSON.parse(lines[i]);
  [m.fields[16], m.fields[19]] = [m.fields[19], m.fields[16]];
  lines[i] = JSON.stringify(m);
  fs.writeFileSync(process.argv[2], lines.join("\n"));
' "$out/ours.jsonl" "$out/swapped.jsonl"
if node "$here/compare_captures.mjs" "$out/swapped.jsonl" "$out/theirs.jsonl" >"$out/swapped-comparison.txt"; then
  echo "compare.sh: a copy with action and lmtPrice swapped was not caught; see $out/swapped-comparison.txt" >&2
  rc=1
else
  echo "a copy with action and lmtPrice swapped is caught: $(grep -c DIFFERENT "$out/swapped-comparison.txt") difference(s)"
fi
echo "captures in $out"
exit $rc

#!/usr/bin/env bash
# Sets what our console link writes beside what @stoqey/ib writes for the
# same requests (contract details, market data, a LMT order, its cancel, a MKT
# order), both captured on the wire by capture_proxy.mjs in front of a fresh
# kestrun-sim. Builds nothing.
#
#   tests/interop/compare.sh PATH/TO/kestrun-sim PATH/TO/our_client_orders [OUT_DIR]
#
# Captures and the comparison go to OUT_DIR (default: a new temporary folder).
# Node modules as for run.sh (npm ci here, or INTEROP_NODE_DIR).
# Exit status: compare_captures.mjs's (0 = same layouts), 1 when a client
# fails, 2 for bad usage.

set -u

[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 PATH/TO/kestrun-sim PATH/TO/our_client_orders [OUT_DIR]" >&2; exit 2; }
sim=$1
ours=$2
out=${3:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
port=${INTEROP_PORT:-17496}
mkdir -p "$out" || exit 2
for f in "$sim" "$ours"; do
  [ -x "$f" ] || { echo "compare.sh: not an executable: $f" >&2; exit 2; }
done
node_dir=${INTEROP_NODE_DIR:-$here}
[ -d "$node_dir/node_modules/@stoqey/ib" ] || { echo "compare.sh: run 'npm ci' in $here first" >&2; exit 2; }
if [ "$node_dir" != "$here" ]; then
  cp "$here/third_party_client.mjs" "$node_dir/" || exit 2
fi

pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap stop_all EXIT
trap 'exit 130' INT TERM

timeout 120 "$sim" --ports "$port" --seed 1 >"$out/sim.log" 2>&1 &
pids+=($!)
timeout 120 node "$here/capture_proxy.mjs" --listen $((port + 1)) --target "$port" --out "$out/ours.jsonl" --seconds 100 >"$out/proxy-ours.log" 2>&1 &
pids+=($!)
timeout 120 node "$here/capture_proxy.mjs" --listen $((port + 2)) --target "$port" --out "$out/theirs.jsonl" --seconds 100 >"$out/proxy-theirs.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "Press Ctrl-C" "$out/sim.log" && grep -q "capture_proxy:" "$out/proxy-ours.log" &&
    grep -q "capture_proxy:" "$out/proxy-theirs.log" && break
  sleep 0.1
done

# The same client-visible choices on both sides: a fresh client id each (both
# start at order id 1), the front ES month, the same limit price.
limit=5800
expiry=$(timeout 30 node "$node_dir/third_party_client.mjs" --port $((port + 2)) --client-id 7 --limit-price $limit \
  | tee "$out/theirs.log" | sed -n 's/^OK contract .* month \([0-9]*\) .*/\1/p' | head -1)
[ -n "$expiry" ] || { echo "compare.sh: the third-party client failed; see $out/theirs.log" >&2; exit 1; }
account=$(sed -n 's/.*account \(DU[0-9]*\).*/\1/p' "$out/sim.log" | head -1)
timeout 30 "$ours" $((port + 1)) 9 "$expiry" $limit "$account" >"$out/ours.log" 2>&1 ||
  { echo "compare.sh: our client failed; see $out/ours.log" >&2; exit 1; }

node "$here/compare_captures.mjs" "$out/ours.jsonl" "$out/theirs.jsonl" | tee "$out/comparison.txt"
rc=${PIPESTATUS[0]}
echo "captures in $out"
exit $rc

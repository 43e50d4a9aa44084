#!/usr/bin/env bash
# Opt-in interoperability check: a third-party TWS API client (@stoqey/ib)
# against a separately started kestrun-sim. Builds nothing.
#
#   tests/interop/run.sh PATH/TO/kestrun-sim
#
# Needs node (18 or later) and the pinned client library, installed once with
#   (cd tests/interop && npm ci)
# or in another folder named by INTEROP_NODE_DIR (the script is copied there).
# INTEROP_PORT picks the loopback port (default 17496).
# Exit status: the client script's (0 = every step seen), 2 for bad usage.

set -u

usage() {
  echo "usage: $0 PATH/TO/kestrun-sim" >&2
  exit 2
}

[ $# -eq 1 ] || usage
sim=$1
[ -x "$sim" ] || { echo "run.sh: not an executable: $sim" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
port=${INTEROP_PORT:-17496}

node_dir=${INTEROP_NODE_DIR:-$here}
if [ ! -d "$node_dir/node_modules/@stoqey/ib" ]; then
  echo "run.sh: @stoqey/ib is not installed in $node_dir; run 'npm ci' in $here first" >&2
  exit 2
fi
script="$node_dir/third_party_client.mjs"
if [ "$node_dir" != "$here" ]; then
  cp "$here/third_party_client.mjs" "$script" || exit 2
fi

log=$(mktemp)
# The console never outlives the check, even if this script is killed hard.
timeout 300 "$sim" --ports "$port" --seed 1 >"$log" 2>&1 &
sim_pid=$!

stop_sim() {
  if kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$sim_pid" 2>/dev/null
  fi
  wait "$sim_pid" 2>/dev/null
  rm -f "$log"
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

# It prints its ports once it listens; give it 10 s.
for _ in $(seq 100); do
  grep -q "Press Ctrl-C" "$log" && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run.sh: kestrun-sim stopped at start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q "Press Ctrl-C" "$log"; then
  echo "run.sh: kestrun-sim did not start listening within 10 s" >&2
  exit 1
fi
cat "$log"

timeout 120 node "$script" --port "$port" --client-id 7
rc=$?
[ $rc -eq 124 ] && echo "run.sh: the client script was stopped after 120 s" >&2
exit $rc

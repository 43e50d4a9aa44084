#!/usr/bin/env bash
# Opt-in: our decoder and a public TWS API client's (@stoqey/ib, Node) on the
# same recorded console stream (bench/data/console_stream.bin.gz), in one run;
# prints both rates and the ratio. Builds nothing.
#
#   scripts/decode-ratio.sh [BUILD_DIR]      (default: build)
#
# Needs node (18 or later) and the pinned client library, installed once with
#   (cd tests/interop && npm ci)
# or in another folder named by INTEROP_NODE_DIR.

set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
bench="$build/bench/bench_decode"
node_dir=${INTEROP_NODE_DIR:-$here/tests/interop}
[ -x "$bench" ] || { echo "decode-ratio: build bench_decode first ($bench)" >&2; exit 2; }
[ -d "$node_dir/node_modules/@stoqey/ib" ] || {
  echo "decode-ratio: @stoqey/ib is not installed in $node_dir; run 'npm ci' in tests/interop first" >&2
  exit 2
}

stream=$(mktemp)
trap 'rm -f "$stream"' EXIT
gzip -dc "$here/bench/data/console_stream.bin.gz" >"$stream"

ours=$("$bench" --stream="$stream" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json)
theirs=$(node "$here/bench/decode_public_client.mjs" "$stream" "$node_dir/node_modules")

python3 - "$ours" "$theirs" <<'PY'
import json, sys
ours = json.loads(sys.argv[1])["benchmarks"]
theirs = json.loads(sys.argv[2])
def median(name):
    for b in ours:
        if b["name"] == name + "_median":
            return b["items_per_second"]
    raise SystemExit("decode-ratio: no median for " + name)
rows = [("decode", median("BM_DecodeRecordedStream"), theirs["decode_per_s"]),
        ("frame and decode", median("BM_FrameAndDecodeRecordedStream"), theirs["frame_and_decode_per_s"])]
print(f"recorded stream: {theirs['frames']} frames")
print(f"{'':18} {'ours':>14} {'@stoqey/ib':>14} {'ratio':>8}")
for what, a, b in rows:
    print(f"{what:18} {a / 1e6:11.2f} M/s {b / 1e6:11.2f} M/s {a / b:7.1f}x")
PY

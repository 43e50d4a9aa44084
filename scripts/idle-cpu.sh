#!/usr/bin/env bash
# Opt-in: how much of a core the program takes while nothing happens, as a
# trader leaves it: `kestrun --simulator` on a virtual X display (Xvfb) under
# a window manager (openbox), one account linked with "ON", the settings
# confirmed, the quote streaming at the simulated console's slow pace, then
# left alone. The program's own CPU time (user and system, all threads) is
# read from /proc before and after SECONDS (default 60) and printed as a
# share of one core.
#
# Usage: scripts/idle-cpu.sh [BUILD_DIR] [SECONDS]   (needs xvfb, xdotool,
# x11-utils and openbox, as scripts/try-desktop.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
SECONDS_IDLE=${2:-60}
DISPLAY_NUMBER=${DISPLAY_NUMBER:-96}
APP=$BUILD_DIR/app/kestrun
for tool in Xvfb xdotool xwininfo openbox; do
  command -v "$tool" >/dev/null || { echo "idle-cpu: $tool is missing" >&2; exit 2; }
done
[ -x "$APP" ] || { echo "idle-cpu: build $APP first (make build)" >&2; exit 2; }

OUT=$(mktemp -d)
mkdir -p "$OUT/home" "$OUT/jts"
export DISPLAY=:$DISPLAY_NUMBER
Xvfb "$DISPLAY" -screen 0 1600x1000x24 >"$OUT/xvfb.log" 2>&1 &
XVFB=$!
APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "${WM:-}" ] && kill "$WM" 2>/dev/null || true
  kill "$XVFB" 2>/dev/null || true
  rm -rf "$OUT"
}
trap cleanup EXIT
sleep 1
openbox >"$OUT/openbox.log" 2>&1 &
WM=$!
sleep 1
# shellcheck source=lib/desktop.sh
. scripts/lib/desktop.sh

KESTRUN_HOME=$OUT/home KESTRUN_JTS_DIR=$OUT/jts "$APP" --simulator >"$OUT/kestrun.log" 2>&1 &
APP_PID=$!
sleep 3
session=$(window "Number of IB")
[ -n "$session" ] || { echo "idle-cpu: no session dialog" >&2; exit 1; }
# One account, then "ON".
press "$session" Return
sleep 1
main=$(window "Multiple IB")
[ -n "$main" ] || { echo "idle-cpu: no main window" >&2; exit 1; }
click_in "$main" 45 34
sleep 3
note=$(window "^Registry Init")
[ -n "$note" ] && press "$note" Return
sleep 1
settings=$(window "Ticker Settings")
if [ -n "$settings" ]; then confirm_settings "$settings" 202703; fi
# Settled: the quote streams, nothing else happens.
sleep 10
ticks() { awk '{print $14 + $15}' "/proc/$APP_PID/stat"; }
t0=$(ticks)
w0=$(date +%s.%N)
sleep "$SECONDS_IDLE"
t1=$(ticks)
w1=$(date +%s.%N)
python3 -c "print('idle-cpu: %.3f %% of one core over %.1f s' % (100.0 * ($t1 - $t0) / $(getconf CLK_TCK) / ($w1 - $w0), $w1 - $w0))"
